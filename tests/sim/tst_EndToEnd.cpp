// The link over the real serial path: CommandProtocol on TCommPortDriver against veltrane-sim.

#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "platform/ComDrv32.h"
#include "sim/GeneratorModel.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestRegistry.h"
#include "tests/sim/SimPanel.h"

#include <QTest>

namespace {

// The bits of a value that travel with a command, as the generator holds them.
qint64 OnTheWire(int command, qint32 value) {
    return GeneratorModel::Carried(quint8(command), value);
}

// The fifteen slots the panel fills, with values of every width.
const QList<QPair<int, qint32>> PanelSlots = {
    {1, 1000000}, {2, 2500000}, {3, 500}, {4, 1023}, {5, 900}, {6, 3599}, {7, 100},   {8, -1},
    {10, 1},      {11, 0},      {13, 2},  {15, 4},   {16, 1},  {17, 0},   {18, -2048}};

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void everyFrameAtWireSpeed() {
        SimProcess sim; // paced at 19200 baud
        SimPanel panel(sim);
        QVERIFY(panel.protocol.IsConnected());
        QVERIFY(panel.protocol.Handshake(1));
        QCOMPARE(sim.State().value("Link"), 1);

        QVERIFY(panel.protocol.SendCommand(0, 0));
        for (const auto &[command, value] : PanelSlots)
            QVERIFY2(panel.protocol.SendCommand(quint8(command), value),
                     qPrintable(QString("command %1").arg(command)));
        const QMap<QString, qint64> state = sim.State();
        for (const auto &[command, value] : PanelSlots)
            QCOMPARE(state.value(QString("P%1").arg(command)), OnTheWire(command, value));

        QVERIFY(panel.protocol.Handshake(0));
        QCOMPARE(sim.State().value("Link"), 0);
        QCOMPARE(sim.State().value("Frames"), 2 + 1 + PanelSlots.size());

        // Ctrl+C ends the simulator cleanly and takes the link away.
        QCOMPARE(sim.Stop(), 0);
        QVERIFY(!QFileInfo(sim.LinkPath()).isSymLink());
    }

    void retriesGetThroughLossyLine_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("dropped replies") << QStringList{"--drop", "0.25"};
        QTest::newRow("corrupted replies") << QStringList{"--corrupt", "0.25"};
    }
    void retriesGetThroughLossyLine() {
        QFETCH(QStringList, faults);
        SimProcess sim(faults + QStringList{"--baud", "0", "--seed", "7", "--frame-timeout", "30"});
        SimPanel panel(sim, 60);
        for (const auto &[command, value] : PanelSlots)
            panel.cache.StoreCommandValue(quint8(command), value);

        // Every call sends until its first failure; the marks left are taken up by the next.
        bool sentAll = false;
        for (int call = 0; call < 40 && !sentAll; ++call) {
            sentAll = panel.protocol.SendPending();
            QTest::qWait(40); // stale replies drain between calls, as between timer ticks
        }
        QVERIFY(sentAll);
        const QMap<QString, qint64> state = sim.State();
        for (const auto &[command, value] : PanelSlots) {
            QVERIFY(!panel.cache.IsCommandPending(quint8(command)));
            QCOMPARE(state.value(QString("P%1").arg(command)), OnTheWire(command, value));
        }
    }

    // Replies later than the receive time-out must not acknowledge a retry or a later frame.
    void lateRepliesNeverAcknowledgeAnotherFrame() {
        SimProcess sim({"--late", "1200-2500", "--late-share", "0.5", "--seed", "3"});
        SimPanel panel(sim, 1000); // the program's receive time-out: the delays are measured by it
        const QList<QPair<int, qint32>> sends = {{17, 0}, {17, 17}, {3, 500}, {1, 1000000}};
        for (const auto &[command, value] : sends) {
            if (panel.protocol.SendCommand(quint8(command), value))
                QCOMPARE(sim.State().value(QString("P%1").arg(command)), OnTheWire(command, value));
        }
    }

    // Command 0 has no check byte: its "R" and "!" come together, and a damaged "R" leaves the
    // "!" for the next attempt to find.
    void sendAllAfterDamagedReadyOfSlot0() {
        // Seed 2 damages the first frame's "R" and leaves its "!".
        SimProcess sim({"--corrupt", "0.5", "--fault-frames", "1", "--seed", "2"});
        SimPanel panel(sim);
        panel.cache.SetCommandValue(0, 0);
        for (const auto &[command, value] : PanelSlots)
            panel.cache.SetCommandValue(quint8(command), value);
        QVERIFY(panel.protocol.SendAll());
        const QMap<QString, qint64> state = sim.State();
        for (const auto &[command, value] : PanelSlots)
            QCOMPARE(state.value(QString("P%1").arg(command)), OnTheWire(command, value));
    }

    void lateReplyIsDrainedAndDropped() {
        // The first attempt is answered 2.5 s late; the retry, on a quiet line, gets through.
        SimProcess sim(
            {"--baud", "0", "--late", "2500", "--fault-frames", "1", "--frame-timeout", "50"});
        SimPanel panel(sim, 100);
        QVERIFY(panel.protocol.SendCommand(3, 500));
        QCOMPARE(sim.State().value("P3"), 500);

        // The late "R" arrives while the panel is idle and must not answer the next frame.
        QTest::qWait(1200);
        const qint64 framesBefore = sim.State().value("Frames");
        QVERIFY(panel.protocol.SendCommand(3, 501));
        QCOMPARE(sim.State().value("P3"), 501);
        QCOMPARE(sim.State().value("Frames"), framesBefore + 1);
    }

    void deviceVanishingKeepsPendingValues() {
        // Enter handshake, one command, one pending slot: then the adapter is pulled.
        SimProcess sim({"--baud", "0", "--vanish-after", "3", "--return-after", "200"});
        SimPanel panel(sim, 150);
        QVERIFY(panel.protocol.Handshake(1));
        QVERIFY(panel.protocol.SendCommand(15, 2));
        panel.cache.StoreCommandValue(1, 7000000);
        panel.cache.StoreCommandValue(3, 800);
        panel.cache.StoreCommandValue(18, 100);

        QVERIFY(!panel.protocol.SendPending());
        QVERIFY(!panel.cache.IsCommandPending(1));
        QVERIFY(panel.cache.IsCommandPending(3));
        QVERIFY(panel.cache.IsCommandPending(18));
        QTRY_VERIFY_WITH_TIMEOUT(!panel.driver.IsPortOpen(), 2000);
        QVERIFY(!panel.protocol.IsConnected());
        QVERIFY(panel.protocol.SendPending()); // closed: nothing to do, nothing lost
        QVERIFY(panel.cache.IsCommandPending(3));

        // The generator is back at the same link: the next connection sends what was kept.
        QVERIFY(sim.WaitForLink(3000));
        QVERIFY(panel.driver.OpenPort());
        QVERIFY(panel.protocol.Handshake(1));
        QVERIFY(panel.protocol.SendPending());
        QVERIFY(!panel.cache.IsCommandPending(3));
        QVERIFY(!panel.cache.IsCommandPending(18));
        QCOMPARE(sim.State().value("P3"), 800);
        QCOMPARE(sim.State().value("P18"), 100);
        QCOMPARE(sim.State().value("P1"), 7000000);
    }

    void silentGeneratorFailsEveryAttempt() {
        SimProcess sim({"--baud", "0", "--silent"});
        SimPanel panel(sim, 50);
        panel.cache.SetLastResult(true);
        QVERIFY(!panel.protocol.Handshake(1));
        QVERIFY(!panel.cache.LastResult());
        QVERIFY(panel.driver.IsPortOpen()); // a mute generator is no lost device
    }
};

VELTRANE_TEST(TestEndToEnd)

#include "tst_EndToEnd.moc"
