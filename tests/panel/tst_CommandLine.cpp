/*
 * Checks ParsePanelCommandLine, which turns an argument list into a TPanelCommandLine or returns
 * nothing and fills an error string. Described flattens a parsed line into one text, so each
 * accepted row compares with a single expected string. Refused rows compare the exact error
 * message.
 */
#include "panel/CommandLine.h"
#include "tests/common/TestRegistry.h"

#include <QTest>

namespace {

// What a command line asks for, in one line: "ini=FILE port=COMn:DEVICE remote=PORT".
QString Described(const TPanelCommandLine &line) {
    // Parts always come in the order help, ini, port, remote, whatever the order of the arguments.
    QStringList parts;
    if (line.Help)
        parts << "help";
    if (!line.Ini.isEmpty())
        parts << "ini=" + line.Ini;
    // A COM name leaves Device empty ("com3" gives "COM3:"), while a path keeps ComPort 1
    // ("COM1:/tmp/generator").
    if (line.Port)
        parts << QStringLiteral("port=COM%1:%2").arg(line.Port->ComPort).arg(line.Port->Device);
    // Remote is enabled but no port number was given.
    if (line.Remote.Enable)
        parts << "remote=" +
                     (line.Remote.Port ? QString::number(*line.Remote.Port) : QString("file's"));
    return parts.join(u' ');
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Each option in its forms; the remote port is optional, so a following option is not it.
    void options_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("asked");
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("help") << QStringList{"-h"} << "help";
        QTest::newRow("ini") << QStringList{"--ini", "/tmp/a.ini"} << "ini=/tmp/a.ini";
        QTest::newRow("ini=") << QStringList{"--ini=b.ini"} << "ini=b.ini";
        // Lower case is accepted and printed as COM3.
        QTest::newRow("COM port") << QStringList{"--port", "com3"} << "port=COM3:";
        QTest::newRow("device") << QStringList{"--port=/tmp/generator"}
                                << "port=COM1:/tmp/generator";
        QTest::newRow("remote") << QStringList{"--remote"} << "remote=file's";
        QTest::newRow("remote port") << QStringList{"--remote", "5026"} << "remote=5026";
        QTest::newRow("remote=port") << QStringList{"--remote=65535"} << "remote=65535";
        // The option after --remote is not taken as its port. In the "all" row, "1" is accepted
        // because the range starts at 1.
        QTest::newRow("remote, then another option")
            << QStringList{"--remote", "--ini", "c.ini"} << "ini=c.ini remote=file's";
        QTest::newRow("all") << QStringList{"--ini", "d.ini", "--port", "COM16", "--remote", "1"}
                             << "ini=d.ini port=COM16: remote=1";
    }
    void options() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, asked);
        QString error;
        const std::optional<TPanelCommandLine> line = ParsePanelCommandLine(arguments, error);
        // On a failed parse, the error text is shown with the failure.
        QVERIFY2(line, qPrintable(error));
        QCOMPARE(Described(*line), asked);
    }

    // Nothing is guessed: the panel does not start on a line it cannot read.
    void refused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option") << QStringList{"--remtoe"} << "unknown option \"--remtoe\"";
        QTest::newRow("a word") << QStringList{"serve"} << "unknown option \"serve\"";
        // A bare --ini with nothing after it, and an empty --ini=, get different messages.
        QTest::newRow("ini without file") << QStringList{"--ini"} << "--ini needs a value";
        QTest::newRow("empty ini") << QStringList{"--ini="} << "--ini needs a FILE";
        // The COM range is 1 to 16.
        QTest::newRow("COM17") << QStringList{"--port", "COM17"}
                               << "--port: the ports are COM1 to COM16, not COM17";
        // Both zero and non-numbers are refused, with the given text quoted in the message.
        QTest::newRow("remote 0") << QStringList{"--remote=0"}
                                  << "--remote takes a port from 1 to 65535, not \"0\"";
        QTest::newRow("remote word")
            << QStringList{"--remote=any"} << "--remote takes a port from 1 to 65535, not \"any\"";
    }
    void refused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QString given;
        // The error string is checked only after the parse has failed.
        QVERIFY(!ParsePanelCommandLine(arguments, given));
        QCOMPARE(given, error);
    }
};

VELTRANE_TEST(TestCommandLine)
#include "tst_CommandLine.moc"
