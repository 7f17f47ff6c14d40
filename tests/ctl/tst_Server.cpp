// The server without a window over the in-memory generator: it starts from the panel's last
// state, serves clients, and a rule a send breaks is printed while the server goes on.

#include "ctl/Serve.h"
#include "ctl/Session.h"
#include "model/Instrument.h"
#include "platform/IniFiles.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/Client.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

struct ServerUnderTest {
    QTemporaryDir dir;
    MemoryLinkPort port;
    QString out;
    QString err;
    QTextStream outStream{&out};
    QTextStream errStream{&err};
    std::unique_ptr<TServer> server;

    ServerUnderTest() {
        TServeRequest request;
        request.Target = {1, QStringLiteral("memory"), QStringLiteral("COM1 (memory)")};
        request.Port = 0;
        request.IniPath = dir.filePath(QStringLiteral("veltrane.ini"));
        request.Timeout = 20;
        server = std::make_unique<TServer>(request, outStream, errStream, &port);
    }
    TInstrument &Instrument() { return server->Instrument(); }
};

} // namespace

class TestServer : public QObject {
    Q_OBJECT

private slots:
    // The last state of the INI file goes to the generator, and what a client changes is kept
    // as the last state when the server ends.
    void lastStateInAndOut() {
        ServerUnderTest s;
        {
            TIniFile ini(s.server->Instrument().IniFileName());
            ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("P1"), 4321);
            ini.UpdateFile();
        }
        QCOMPARE(s.server->Start(), int(esAcknowledged));
        QVERIFY(s.out.startsWith(QStringLiteral("listening on 127.0.0.1:")));
        TClient client(s.server->Port());
        QCOMPARE(client.Ask("FREQ?"), QByteArray("4321"));
        QCOMPARE(client.Ask("FREQ 1234;*OPC?"), QByteArray("1"));
        QCOMPARE(s.port.model.Register(1), 1234);
        QCOMPARE(s.server->Finish(), int(esAcknowledged));
        QCOMPARE(TIniFile(s.server->Instrument().IniFileName())
                     .ReadInteger(QStringLiteral("Main"), QStringLiteral("P1"), 0),
                 1234);
    }

    // A send that breaks a rule of the link is printed, and the server goes on serving.
    void brokenRuleLeavesTheServerRunning() {
        ServerUnderTest s;
        QCOMPARE(s.server->Start(), int(esAcknowledged));
        QSignalSpy violated(&s.Instrument(), &TInstrument::RuleViolated);
        // A slot the generator has no command for, as only a fault of the program would store.
        s.Instrument().Cache().StoreCommandValue(40, 1);
        QVERIFY(violated.wait(Patience));
        QVERIFY2(s.err.contains(QStringLiteral("Unknown command")), qPrintable(s.err));
        TClient client(s.server->Port());
        QCOMPARE(client.Ask("FREQ 2345;*OPC?"), QByteArray("1"));
        QCOMPARE(s.port.model.Register(1), 2345);
    }
};

VELTRANE_TEST(TestServer)
#include "tst_Server.moc"
