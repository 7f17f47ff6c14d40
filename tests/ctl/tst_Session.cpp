// A run on the in-memory generator: the link entered and left around the steps, the first
// failure ending the run with its line, the exit status, and how a dry run prints its frames.

#include "ctl/Session.h"
#include "platform/IniFiles.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray Enter = QByteArray::fromHex("200121");
const QByteArray Leave = QByteArray::fromHex("200020");

// A run of a script on the in-memory generator, with what it printed.
struct Run {
    QTemporaryDir dir;
    MemoryLinkPort port;
    QString out;
    QString err;
    QTextStream outStream{&out};
    QTextStream errStream{&err};
    QList<qint64> waits;
    bool waitResult = true;
    int stepsBeforeInterrupt = -1;

    int Script(const QString &script) {
        const TParsed<std::vector<TStep>> steps =
            ParseScript(script, TIniFile(dir.filePath("none.ini")));
        if (!steps)
            qFatal("bad script: %s", qPrintable(steps.Error));
        return Steps(*steps);
    }
    int Steps(const std::vector<TStep> &steps) {
        TSessionIo io{outStream, errStream, {}, {}, {}};
        io.Wait = [this](qint64 ms) {
            waits << ms;
            return waitResult;
        };
        io.Interrupted = [this] {
            return stepsBeforeInterrupt >= 0 && Acknowledged() > stepsBeforeInterrupt;
        };
        return TSession(port, io).Run({1, "bench", "COM1 (bench)"}, steps);
    }
    // Frames the generator took, the enter handshake included.
    int Acknowledged() const { return port.model.AcknowledgedFrames(); }
    QByteArray Sent() const { return port.port.Sent(); }
};

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    // Enter, every step in order, leave: status 0 and nothing said.
    void everyStepAcknowledged() {
        Run run;
        const int status = run.Script("set freq1 1.5MHz\nwait 200ms\nset out-q dc\nclock show");
        QCOMPARE(status, int(esAcknowledged));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(run.Sent(), Enter + QByteArray::fromHex("010016E36094") +
                                 QByteArray::fromHex("0D010C") + QByteArray::fromHex("31000031") +
                                 Leave);
        QCOMPARE(run.waits, QList<qint64>{200});
        QCOMPARE(run.port.model.Register(1), 1500000);
        QVERIFY(!run.port.model.LinkEntered());
        QVERIFY(!run.port.IsPortOpen());
        QVERIFY(run.out.startsWith("header: FFFFFFFF"));
    }

    // A frame the generator refuses ends the run at its line: no later step is sent, the link
    // is still left, and the status is 1.
    void refusedFrameStopsTheRun() {
        Run run;
        run.port.port.ReplyFilter = [](quint8 sent, const QByteArray &reply) {
            return sent == 0x05 && reply == "R" ? QByteArray("?") : reply;
        };
        const int status =
            run.Script("set freq1 1MHz\n# phase\nset phase1 90deg\nset freq2 2MHz\n");
        QCOMPARE(status, int(esLinkFailed));
        QCOMPARE(run.err, QString("veltrane-ctl: line 3: set phase1 90deg: the generator did "
                                  "not acknowledge it\n"));
        QVERIFY(!run.Sent().contains(QByteArray::fromHex("02001E8480")));
        QVERIFY(run.Sent().endsWith(Leave));
        QVERIFY(!run.port.model.LinkEntered());
        QCOMPARE(run.port.model.Register(5), std::nullopt);
    }

    // No answer to the enter handshake: nothing but the attempts at both handshakes goes out.
    void enterHandshakeUnanswered() {
        Run run;
        run.port.port.ReplyFilter = [](quint8, const QByteArray &) { return QByteArray(); };
        QCOMPARE(run.Script("set freq1 1MHz"), int(esLinkFailed));
        QCOMPARE(run.err,
                 QString("veltrane-ctl: no answer to the enter handshake on COM1 (bench)\n"));
        QCOMPARE(run.Sent(), QByteArray(2 * CommandProtocol::Attempts, char(0x20)));
    }

    // A port that does not open: named with the reason, nothing sent.
    void portDoesNotOpen() {
        Run run;
        run.port.opens = false;
        run.port.refusal = QSerialPort::DeviceNotFoundError;
        QCOMPARE(run.Script("set freq1 1MHz"), int(esLinkFailed));
        QVERIFY2(
            run.err.startsWith("veltrane-ctl: cannot open COM1 (bench): there is no such device"),
            qPrintable(run.err));
        QVERIFY(run.Sent().isEmpty());
    }

    // A stop asked for between steps, or during a wait, skips the rest and leaves the link.
    void interruptedRun_data() {
        QTest::addColumn<bool>("duringWait");
        QTest::addColumn<QString>("message");
        QTest::newRow("between steps") << false << "line 3: set freq2 2MHz: interrupted, not run";
        QTest::newRow("during a wait") << true << "line 2: wait 1s: interrupted";
    }
    void interruptedRun() {
        QFETCH(bool, duringWait);
        QFETCH(QString, message);
        Run run;
        if (duringWait)
            run.waitResult = false;
        else
            run.stepsBeforeInterrupt = 1;
        const QString script = duringWait ? "set freq1 1MHz\nwait 1s\nset freq2 2MHz"
                                          : "set freq1 1MHz\n\nset freq2 2MHz";
        QCOMPARE(run.Script(script), int(esLinkFailed));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.port.model.Register(2), std::nullopt);
        QVERIFY(run.Sent().endsWith(Leave));
    }

    // A dry run prints each frame on a line of its own, the command it came from beside the
    // first; waits are only noted.
    void dryRunFrames() {
        QTemporaryDir dir;
        const TParsed<std::vector<TStep>> steps = ParseScript(
            "set freq1 1.5MHz\nwait 1s\nclock flash --variant ASQ --crystal 20 --pll 15\n"
            "clock show",
            TIniFile(dir.filePath("none.ini")));
        QVERIFY(steps);
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        TDryRunPort port;
        const int status = TSession(port, {outStream, errStream, {}, {}, {}})
                               .Run({1, "bench", "COM1 (bench)"}, *steps);
        QCOMPARE(status, int(esAcknowledged));
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 1 + 1 + 22 + 1 + 1);
        QCOMPARE(lines[0], QString("20 01 21  # enter"));
        QCOMPARE(lines[1], QString("01 00 16 E3 60 94  # set freq1 1.5MHz"));
        QCOMPARE(lines[2], QString("# wait 1s"));
        QCOMPARE(lines[3], QString("30  # clock flash --variant ASQ --crystal 20 --pll 15"));
        QCOMPARE(lines[4], QString("01 00 14 4F 6A"));
        QCOMPARE(lines[24], QString("D2 FC CE 28 C8"));
        QCOMPARE(lines[25], QString("31 00 00 31  # clock show"));
        QCOMPARE(lines[26], QString("20 00 20  # leave"));
        QVERIFY(err.isEmpty());
    }

    // Frames of several settings sent together are told apart by their data lengths.
    void framesOfARecord() {
        QCOMPARE(FrameLines(QByteArray::fromHex("0100000001000D010C00")),
                 QStringList({"01 00 00 00 01 00", "0D 01 0C", "00"}));
    }
};

VELTRANE_TEST(TestSession)

#include "tst_Session.moc"
