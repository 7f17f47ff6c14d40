#include "scpi/ScpiEngine.h"
#include "scpi/ScpiServer.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/Client.h"
#include "tests/remote/FakeInstrument.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <memory>

class TestScpiServer : public QObject {
    Q_OBJECT

    std::unique_ptr<TFakeInstrument> instrument_;
    std::unique_ptr<TScpiServer> server_;

    // Until the server counts this many clients.
    bool WaitForClients(int count) {
        QSignalSpy counted(server_.get(), &TScpiServer::ClientCountChanged);
        while (server_->ClientCount() != count)
            if (!counted.wait(Patience))
                return false;
        return true;
    }

private slots:
    void init() {
        instrument_ = std::make_unique<TFakeInstrument>();
        server_ = std::make_unique<TScpiServer>(*instrument_);
        QVERIFY2(server_->Listen(QHostAddress(QHostAddress::LocalHost), 0),
                 qPrintable(server_->ErrorString()));
    }
    void cleanup() {
        server_.reset();
        instrument_.reset();
    }

    // Each client has its own error queue; the server counts who is connected.
    void clientsKeepTheirOwnErrors() {
        TClient a(server_->Port()), b(server_->Port());
        QVERIFY(a.Connected() && b.Connected());
        QVERIFY(WaitForClients(2));
        a.Write("FOO\n");
        QCOMPARE(b.Ask("SYST:ERR?"), QByteArray("0,\"No error\""));
        QCOMPARE(a.Ask("SYST:ERR?"), QByteArray("-113,\"Undefined header\""));
        a.Socket().disconnectFromHost();
        QVERIFY(WaitForClients(1));
        QCOMPARE(b.Ask("*IDN?"), QByteArray("Veltrane,AD985x front panel,0,1.2.3.4"));
    }

    // *OPC? answers once the instrument has settled; meanwhile other clients are served.
    void opcAnswersWhenSettled() {
        instrument_->HoldSettling = true;
        TClient a(server_->Port()), b(server_->Port());
        a.Write("FREQ 5;*OPC?\r\nFREQ?\r\n");
        QCOMPARE(b.Ask("FREQ?"), QByteArray("5"));
        QVERIFY(a.Silent());
        instrument_->Settle(true);
        QCOMPARE(a.ReadLine(), QByteArray("1"));
        QCOMPARE(a.ReadLine(), QByteArray("5"));
    }

    // A line over 64 KiB is dropped with -363; the client is still served.
    void overlongLine() {
        TClient a(server_->Port());
        a.Write(QByteArray(TScpiEngine::MaxLineLength + 100, 'F') + "REQ 7\n");
        QCOMPARE(a.Ask("FREQ?"), QByteArray("1000000"));
        QCOMPARE(a.Ask("SYST:ERR?"), QByteArray("-363,\"Input buffer overrun\""));
        QCOMPARE(instrument_->Changes(), QStringList());
    }

    // A megabyte of noise and then half a command, from a client that then leaves, changes
    // nothing, and the next client is served as usual.
    void noiseAndHalfALineThenGone() {
        {
            TClient noisy(server_->Port());
            QVERIFY(WaitForClients(1));
            QByteArray noise(1024 * 1024, '\0');
            QRandomGenerator random(2718);
            for (char &byte : noise)
                byte = char(random.bounded(256));
            // Leaving, the client still writes all it has.
            noisy.Write(noise + "\nFREQ 5");
            noisy.Socket().disconnectFromHost();
            QVERIFY(WaitForClients(0));
        }
        QCOMPARE(instrument_->Changes(), QStringList());
        TClient next(server_->Port());
        QCOMPARE(next.Ask("FREQ?"), QByteArray("1000000"));
    }

    // A client that leaves while its *OPC? waits takes the rest of its input with it.
    void goneWhileWaiting() {
        instrument_->HoldSettling = true;
        {
            TClient a(server_->Port());
            a.Write("*OPC?;FREQ 7\nFREQ 8\n");
            QVERIFY(WaitForClients(1));
            QTRY_COMPARE_WITH_TIMEOUT(instrument_->Waiting.size(), size_t(1), Patience);
            a.Socket().abort();
            QVERIFY(WaitForClients(0));
        }
        instrument_->Settle(true);
        QCOMPARE(instrument_->Changes(), QStringList());
        TClient b(server_->Port());
        QCOMPARE(b.Ask("FREQ?"), QByteArray("1000000"));
    }

    // Lines written in pieces, and commands written just before the client leaves, still run.
    void piecesAndLastWords() {
        {
            TClient a(server_->Port());
            a.Write("FR");
            a.Socket().flush();
            QVERIFY(a.Silent());
            QCOMPARE(a.Ask("EQ?"), QByteArray("1000000"));
            a.Write("POW -10\n");
            a.Socket().disconnectFromHost();
            QVERIFY(WaitForClients(0));
        }
        QCOMPARE(instrument_->Changes(), QStringList{"SetParameter 6 -100"});
    }

    // Closing drops every client.
    void closeDropsClients() {
        TClient a(server_->Port());
        QVERIFY(WaitForClients(1));
        server_->Close();
        QVERIFY(WaitForClients(0));
        QVERIFY(!server_->IsListening());
    }
};

VELTRANE_TEST(TestScpiServer)
#include "tst_ScpiServer.moc"
