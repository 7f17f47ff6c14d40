// The "Remote control" dialog: what it serves, what it keeps in the INI file, and what it says
// when an address or a port cannot be had. The panel runs on the in-memory generator.

#include "panel/Program.h"
#include "platform/IniFiles.h"
#include "tests/common/LinkWait.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/MessageRecorder.h"
#include "tests/common/PanelIni.h"
#include "tests/common/PanelRemote.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/NoPortmapper.h"

#include <QLabel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// A port nobody listens on right now.
int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// The windows on the in-memory generator, activated as at the first show.
struct TPanel {
    QTemporaryDir dir;
    QString iniPath = dir.filePath("veltrane.ini");
    MemoryLinkPort port;
    MessageRecorder messages;
    std::unique_ptr<TPanelProgram> program;

    explicit TPanel(const TRemoteSettings *stored = nullptr) {
        WritePanelIni(iniPath, true);
        if (stored) {
            TIniFile ini(iniPath);
            WriteRemoteSettings(ini, *stored);
            ini.UpdateFile();
        }
        TConnectionOptions options;
        options.Port = &port;
        options.Timeout = 20;
        program =
            std::make_unique<TPanelProgram>(iniPath, options, TRemoteOptions{}, &MakeRemoteControl);
        KeepPortmapperAlone(RemoteFormOf(*program));
        WaitForLink(program->ConnectionForm());
        program->MainForm.FormActivate();
    }
    TRemoteForm &Form() { return RemoteFormOf(*program); }
    const TScpiServer &Server() { return RemoteFormOf(*program).Server(); }
    TRemoteSettings Stored() const { return ReadRemoteSettings(TIniFile(iniPath)); }
};

} // namespace

class TestRemoteForm : public QObject {
    Q_OBJECT

private slots:
    // Off until the user turns it on; OK serves on the chosen port and keeps the choice, and
    // turning it off again stops serving.
    void okAppliesAndKeeps() {
        TPanel panel;
        QVERIFY(!panel.Server().IsListening());
        QCOMPARE(panel.Form().Shown(), TRemoteSettings());

        const TRemoteSettings on{true, FreePort(), QStringLiteral("127.0.0.1")};
        panel.Form().Show(on);
        panel.Form().accept();
        QCOMPARE(panel.Form().result(), int(QDialog::Accepted));
        QVERIFY(panel.Server().IsListening());
        QCOMPARE(int(panel.Server().Port()), on.Port);
        QCOMPARE(panel.Stored(), on);

        const TRemoteSettings off{false, on.Port, on.Address};
        panel.Form().Show(off);
        panel.Form().accept();
        QVERIFY(!panel.Server().IsListening());
        QCOMPARE(panel.Stored(), off);
        QVERIFY(panel.messages.texts.isEmpty());
    }

    // VXI-11 serves beside the raw socket while its checkbox is on and remote control is on;
    // the dialog says in one line what clients need to find it.
    void vxi11FollowsItsCheckbox() {
        TPanel panel;
        TVxi11Server &vxi11 = panel.Form().Vxi11Server();
        QVERIFY(panel.Form().Shown().Vxi11);
        QVERIFY(!vxi11.IsListening());

        const TRemoteSettings on{true, FreePort(), QStringLiteral("127.0.0.1"), true};
        panel.Form().Show(on);
        panel.Form().accept();
        QVERIFY(vxi11.IsListening());
        QCOMPARE(panel.Stored(), on);
        QCOMPARE(vxi11.Discovery(), TVxi11Server::diUnavailable);
        const QLabel *note = panel.Form().findChild<QLabel *>(QStringLiteral("Vxi11Note"));
        QVERIFY(note);
        QVERIFY(note->text().contains(QStringLiteral("need rpcbind")));

        TRemoteSettings rawOnly = on;
        rawOnly.Vxi11 = false;
        panel.Form().Show(rawOnly);
        panel.Form().accept();
        QVERIFY(!vxi11.IsListening());
        QVERIFY(panel.Server().IsListening());
        QCOMPARE(panel.Stored(), rawOnly);

        panel.Form().Show(on);
        panel.Form().accept();
        QVERIFY(vxi11.IsListening());
        const TRemoteSettings off{false, on.Port, on.Address, true};
        panel.Form().Show(off);
        panel.Form().accept();
        QVERIFY(!vxi11.IsListening());
        QVERIFY(panel.messages.texts.isEmpty());
    }

    // The web pages go with remote control, on the port the INI file names, and the dialog says
    // where they are and why nothing is announced on this computer's own address.
    void webPagesFollowRemoteControl() {
        const TRemoteSettings stored{false, FreePort(), QStringLiteral("127.0.0.1"), true, 0};
        TPanel panel(&stored);
        THttpAnnouncement &announcement = panel.Form().Announcement();
        QVERIFY(!announcement.Http().IsListening());

        TRemoteSettings on = stored;
        on.Enabled = true;
        panel.Form().Show(on);
        panel.Form().accept();
        QVERIFY(announcement.Http().IsListening());
        QVERIFY(announcement.Http().Port() != 0);
        QCOMPARE(announcement.Served().RawPort, panel.Server().Port());
        const QLabel *note = panel.Form().findChild<QLabel *>(QStringLiteral("AnnounceNote"));
        QVERIFY(note);
        QCOMPARE(note->text(),
                 QStringLiteral("web pages on 127.0.0.1 port %1\nDNS-SD: not announced, the listen "
                                "address is this computer only")
                     .arg(announcement.Http().Port()));
        QCOMPARE(panel.Stored(), on);

        TRemoteSettings off = on;
        off.Enabled = false;
        panel.Form().Show(off);
        panel.Form().accept();
        QVERIFY(!announcement.Http().IsListening());
        QVERIFY(panel.messages.texts.isEmpty());
    }

    // An address that is none, or a port another program holds, keeps the dialog open with a
    // message; nothing is served and the file keeps what it had.
    void unusableChoiceKeepsTheDialogOpen_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("portTaken");
        QTest::addColumn<QString>("message");
        QTest::newRow("host name") << "example.org" << false
                                   << "Remote control: \"example.org\" is no address to listen "
                                      "on; give one such as 127.0.0.1.";
        QTest::newRow("port taken")
            << "127.0.0.1" << true << "Remote control cannot listen on 127.0.0.1 port %1: ";
    }
    void unusableChoiceKeepsTheDialogOpen() {
        QFETCH(QString, address);
        QFETCH(bool, portTaken);
        QFETCH(QString, message);
        QTcpServer other;
        if (portTaken)
            QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
        const int port = portTaken ? other.serverPort() : FreePort();
        TPanel panel;
        panel.Form().setResult(QDialog::Rejected);
        panel.Form().Show({true, port, address});
        panel.Form().accept();
        QCOMPARE(panel.Form().result(), int(QDialog::Rejected));
        QVERIFY(!panel.Server().IsListening());
        QCOMPARE(panel.Stored(), TRemoteSettings());
        QCOMPARE(panel.messages.texts.size(), 1);
        const QString expected = portTaken ? message.arg(port) : message;
        QVERIFY2(panel.messages.texts[0].startsWith(expected), qPrintable(panel.messages.texts[0]));
    }

    // Kept on, the panel serves from its activation on; the port of the command line takes the
    // file's place for the run without changing the file.
    void keptOnServesAtStart() {
        const TRemoteSettings stored{true, FreePort(), QStringLiteral("localhost")};
        TPanel panel(&stored);
        QVERIFY(panel.Server().IsListening());
        QCOMPARE(int(panel.Server().Port()), stored.Port);
        QVERIFY(panel.messages.texts.isEmpty());

        const quint16 runPort = quint16(FreePort());
        panel.program->MainForm.close();
        panel.program.reset();
        TConnectionOptions options;
        options.Port = &panel.port;
        panel.program = std::make_unique<TPanelProgram>(
            panel.iniPath, options, TRemoteOptions{true, runPort}, &MakeRemoteControl);
        KeepPortmapperAlone(RemoteFormOf(*panel.program));
        QVERIFY(!panel.Server().IsListening());
        panel.program->MainForm.FormActivate();
        QCOMPARE(panel.Server().Port(), runPort);
        panel.program->MainForm.close();
        panel.program.reset();
        QCOMPARE(panel.Stored(), stored);
    }
};

VELTRANE_TEST(TestRemoteForm)
#include "tst_RemoteForm.moc"
