#include "link/LinkThread.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/TestRegistry.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

class TestLinkThread : public QObject {
    Q_OBJECT

private slots:
    // A Finish that ran out of time leaves the exchange under way to complete; the next one
    // waits for it and ends the thread.
    void finishAgainAfterATimeOut() {
        MemoryLinkPort port;
        QSemaphore gate; // outlives the link, whose exchange waits on it
        TLinkThread link(&port, 20);
        QSignalSpy idle(&link, &TLinkThread::FellIdle);
        link.Run<bool>([](TLinkCore &core) { return core.Reconnect(true, 1); }, {});
        QVERIFY(idle.wait(20000));
        QVERIFY(link.IsConnected());
        port.port.ClearLog();
        port.port.ReplyFilter = [&gate](quint8, const QByteArray &reply) {
            gate.acquire();
            gate.release();
            return reply;
        };
        link.Run<TSendResult>([](TLinkCore &core) { return core.SendCommand({11, 1, 0}); }, {});
        QVERIFY(!link.Finish(QDeadlineTimer(50)));
        gate.release();
        QVERIFY(link.Finish(QDeadlineTimer(QDeadlineTimer::Forever)));
        QCOMPARE(port.port.Sent(), QByteArray::fromHex("0b010a"));
        QCOMPARE(port.model.Register(11).value_or(-1), 1);
    }
};

VELTRANE_TEST(TestLinkThread)

#include "tst_LinkThread.moc"
