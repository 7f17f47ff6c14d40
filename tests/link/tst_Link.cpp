// The link's owner without a window: what the generator should have, sent on the link thread,
// and the answer to "has it all arrived?".

#include "link/Link.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/TestRegistry.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {

bool WaitIdle(TLink &link) {
    if (link.Idle())
        return true;
    QSignalSpy idle(&link, &TLink::FellIdle);
    return idle.wait(20000) || link.Idle();
}

// A link entered on the in-memory generator.
struct OpenLink {
    MemoryLinkPort port;
    TLink link{&port, 20};
    OpenLink() {
        link.SetConnected(TPortChoice{1, QStringLiteral("memory")});
        QVERIFY(WaitIdle(link));
        QVERIFY(link.IsConnected());
        port.port.ClearLog();
    }
};

} // namespace

class TestLink : public QObject {
    Q_OBJECT

private slots:
    void whenSettled_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("settled");
        QTest::newRow("nothing pending") << true << false << false << true;
        QTest::newRow("pending, acknowledged") << true << true << false << true;
        QTest::newRow("pending, generator silent") << true << true << true << false;
        QTest::newRow("pending, link down") << false << true << false << false;
    }
    // The answer comes once the slots pending at the question went out, without a tick.
    void whenSettled() {
        QFETCH(bool, connected);
        QFETCH(bool, pending);
        QFETCH(bool, silent);
        QFETCH(bool, settled);
        OpenLink open;
        if (!connected) {
            open.link.SetConnected(std::nullopt);
            QVERIFY(WaitIdle(open.link));
        }
        if (pending)
            open.link.Cache().StoreCommandValue(3, 500);
        if (silent)
            open.port.port.ReplyFilter = [](quint8, const QByteArray &) { return QByteArray(); };
        std::optional<bool> answer;
        open.link.WhenSettled(&open.link, [&answer](bool ok) { answer = ok; });
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, settled);
        QCOMPARE(open.port.model.Register(3).has_value(), connected && pending && !silent);
        QCOMPARE(open.link.Cache().IsCommandPending(3), pending && !settled);
        QVERIFY(WaitIdle(open.link));
    }

    // A value stored again while the one waited for travels: the answer waits for no more than
    // the value asked about, and the newer one stays pending for the next send.
    void valueReplacedInFlight() {
        QSemaphore gate;
        OpenLink open;
        open.port.port.ReplyFilter = [&gate](quint8, const QByteArray &reply) {
            gate.acquire();
            gate.release();
            return reply;
        };
        open.link.Cache().StoreCommandValue(5, 100);
        std::optional<bool> answer;
        open.link.WhenSettled(&open.link, [&answer](bool ok) { answer = ok; });
        open.link.Cache().StoreCommandValue(5, 200);
        gate.release();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(*answer);
        QVERIFY(WaitIdle(open.link));
        QCOMPARE(open.port.model.Register(5).value_or(0), 100);
        QVERIFY(open.link.Cache().IsCommandPending(5));
        QVERIFY(open.link.SendPending());
        QVERIFY(WaitIdle(open.link));
        QCOMPARE(open.port.model.Register(5).value_or(0), 200);
        open.port.port.ReplyFilter = nullptr;
    }

    // A send the generator did not take leaves its value pending, unless a newer one was stored
    // meanwhile; the last-result flag and the silence show what happened.
    void failedSendStaysPending() {
        OpenLink open;
        open.port.port.ReplyFilter = [](quint8, const QByteArray &) { return QByteArray(); };
        std::optional<bool> sent;
        open.link.SendCommand(17, 1, &open.link, [&sent](bool ok) { sent = ok; });
        QVERIFY(WaitIdle(open.link));
        QCOMPARE(sent, std::optional<bool>(false));
        QVERIFY(open.link.Cache().IsCommandPending(17));
        QVERIFY(!open.link.LastResult());
        QVERIFY(!open.link.Answering());
        open.port.port.ReplyFilter = nullptr;
        QVERIFY(open.link.SendPending());
        QVERIFY(WaitIdle(open.link));
        QVERIFY(!open.link.Cache().IsCommandPending(17));
        QVERIFY(open.link.Answering());
        QVERIFY(open.link.LastResult());
        QCOMPARE(open.port.model.Register(17).value_or(-1), 1);
    }

    // At rest a tick has nothing to send and nothing to change: it leaves the link thread asleep
    // and answers at once. After a failure that left nothing pending the send still runs, so
    // the last-result flag comes back to what it makes it.
    void restingSendWakesNothing() {
        OpenLink open;
        QVERIFY(open.link.LastResult());
        bool done = false;
        QVERIFY(open.link.SendPending(&open.link, [&done] { done = true; }));
        QVERIFY(done);
        QVERIFY(open.link.Idle());

        open.link.Cache().SetCommandValue(2, 5); // valid, never pending
        open.port.port.ReplyFilter = [](quint8, const QByteArray &) { return QByteArray(); };
        open.link.SendAll();
        QVERIFY(WaitIdle(open.link));
        QVERIFY(!open.link.LastResult());
        QVERIFY(open.link.Cache().PendingSlots().isEmpty());
        open.port.port.ReplyFilter = nullptr;
        open.port.port.ClearLog();
        done = false;
        QVERIFY(open.link.SendPending(&open.link, [&done] { done = true; }));
        QVERIFY(!open.link.Idle());
        QVERIFY(WaitIdle(open.link));
        QVERIFY(done);
        QVERIFY(open.link.LastResult());
        QVERIFY(open.port.port.Sent().isEmpty());
    }

    // A port that closes under an exchange, by no request of the owner's, is looked for again;
    // once back, the generator gets every setting again.
    void lostPortLookedForAgain() {
        OpenLink open;
        open.link.ReconnectTarget = [] { return std::optional(TPortChoice{1, "memory"}); };
        open.link.Cache().StoreCommandValue(1, 1000000);
        QVERIFY(open.link.SendPending());
        QVERIFY(WaitIdle(open.link));
        open.port.port.ReplyFilter = [&open](quint8, const QByteArray &) {
            open.port.port.SetOpen(false); // the adapter is pulled out
            return QByteArray();
        };
        open.link.SendCommand(17, 1);
        QVERIFY(WaitIdle(open.link));
        QVERIFY(!open.link.IsConnected());
        QVERIFY(open.link.Reconnecting());
        open.port.port.ReplyFilter = nullptr;
        open.port.model.Reset();
        QTRY_VERIFY_WITH_TIMEOUT(open.link.IsConnected(), 5000);
        QVERIFY(!open.link.Reconnecting());
        QVERIFY(open.link.Cache().IsCommandPending(1));
        QVERIFY(open.link.SendPending());
        QVERIFY(WaitIdle(open.link));
        QCOMPARE(open.port.model.Register(1).value_or(0), 1000000);
        QCOMPARE(open.port.model.Register(17).value_or(0), 1);

        // The owner's own disconnect is no loss.
        open.link.SetConnected(std::nullopt);
        QVERIFY(WaitIdle(open.link));
        QVERIFY(!open.link.Reconnecting());
    }

    // After the end an exchange asked for (by a handler that a message box at the program's end
    // runs, or a remote client) is dropped: nothing goes out, nothing answers, the link is idle.
    void nothingAfterFinish() {
        OpenLink open;
        QVERIFY(open.link.Finish().isEmpty());
        QVERIFY(WaitIdle(open.link)); // the last exchange's result
        open.port.port.ClearLog();
        bool answered = false;
        open.link.SendCommand(11, 1, nullptr, [&answered](bool) { answered = true; });
        open.link.SendAll();
        QVERIFY(open.link.Idle());
        QVERIFY(!answered);
        QVERIFY(open.port.port.Sent().isEmpty());
    }
};

VELTRANE_TEST(TestLink)
#include "tst_Link.moc"
