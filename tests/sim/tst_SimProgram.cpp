// veltrane-sim as a program: unplugged again and again, started from a state, and careful with
// what it finds at its link path.

#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "platform/ComDrv32.h"
#include "tests/common/Files.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestRegistry.h"
#include "tests/sim/SimPanel.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The scheduler's state letter of a process: 'S' while it sleeps, 'R' while it runs or waits
// for a core.
char ProcessState(qint64 pid) {
    const QByteArray stat = ReadBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat[close + 2] : '?';
}

} // namespace

class TestSimProgram : public QObject {
    Q_OBJECT

private slots:
    // The next command byte reaches the generator a moment after the acknowledgement that
    // unplugs it, as inside a send of every slot: it must sleep, not spin, once it is gone.
    void idlesOnceVanished() {
        SimProcess sim({"--vanish-after", "1"});
        SimPanel panel(sim, 150);
        for (int command : {3, 5, 6})
            panel.cache.SetCommandValue(quint8(command), 100 + command);
        QVERIFY(!panel.protocol.SendAll());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo(sim.LinkPath()).isSymLink(), 2000);
        int running = 0;
        for (int sample = 0; sample < 20; ++sample) {
            QTest::qWait(10);
            running += ProcessState(sim.ProcessId()) == 'R';
        }
        QVERIFY2(running <= 3, qPrintable(QString("running in %1 of 20 samples").arg(running)));
        QVERIFY(sim.IsRunning());
    }

    void vanishesAgainAfterEachReturn() {
        SimProcess sim({"--baud", "0", "--vanish-after", "2", "--return-after", "100"});
        SimPanel panel(sim, 150);
        for (int round = 1; round <= 3; ++round) {
            QVERIFY2(panel.driver.IsPortOpen() || panel.driver.OpenPort(),
                     qPrintable(QString("round %1").arg(round)));
            QVERIFY(panel.protocol.Handshake(1));
            QVERIFY(panel.protocol.SendCommand(3, 500 + round));
            QTRY_VERIFY_WITH_TIMEOUT(!panel.driver.IsPortOpen(), 3000);
            QCOMPARE(sim.State().value("P3"), 500 + round);
            QVERIFY(sim.WaitForLink(3000));
        }
        QCOMPARE(sim.State().value("Frames"), 6);
    }

    void startsFromStateFile() {
        QTemporaryDir dir;
        const QString saved = dir.filePath("saved");
        WriteBytes(saved, "Link=1\nFrames=7\nP3=500\nP17=1\nW0=100144f\n");
        SimProcess sim({"--baud", "0", "--load-state", saved});
        QVERIFY(sim.IsRunning());
        QMap<QString, qint64> state = sim.State();
        QCOMPARE(state.value("Link"), 1);
        QCOMPARE(state.value("Frames"), 7);
        QCOMPARE(state.value("P3"), 500);
        QCOMPARE(state.value("P17"), 1);
        QCOMPARE(state.value("W0"), 0x100144f);

        SimPanel panel(sim, 150);
        QVERIFY(panel.protocol.SendCommand(5, 900));
        state = sim.State();
        QCOMPARE(state.value("Frames"), 8);
        QCOMPARE(state.value("P3"), 500);
        QCOMPARE(state.value("P5"), 900);

        WriteBytes(saved, "P3=500\nnot a state\n");
        SimProcess refused({"--load-state", saved});
        QVERIFY(refused.WaitForExit(5000));
        QVERIFY(refused.Stop() != 0);
    }

    // Only a link left behind by a generator that is gone (to a pty that no longer exists) is
    // replaced; anything else at the path is someone else's.
    void linkPathTakenOnlyWhenStale_data() {
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("taken");
        QTest::newRow("link to a pty that is gone") << "stale pty" << true;
        QTest::newRow("link to a file") << "file link" << false;
        QTest::newRow("link to a folder") << "folder link" << false;
        QTest::newRow("file") << "file" << false;
    }
    void linkPathTakenOnlyWhenStale() {
        QFETCH(QString, found);
        QFETCH(bool, taken);
        QTemporaryDir other;
        const QString file = other.filePath("settings.ini");
        WriteBytes(file, "[Main]\n");
        QString target;
        const auto prepare = [&](const QString &link) {
            if (found == "stale pty")
                target = QStringLiteral("/dev/pts/4095999");
            else if (found == "file link")
                target = file;
            else if (found == "folder link")
                target = other.path();
            if (target.isEmpty())
                WriteBytes(link, "mine");
            else
                QVERIFY(QFile::link(target, link));
        };
        SimProcess sim({"--baud", "0"}, SimProcess::WithStateFile, prepare);
        if (taken) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(sim.LinkPath()).symLinkTarget() != target, 5000);
            QVERIFY(QFileInfo(sim.LinkPath()).symLinkTarget().startsWith("/dev/pts/"));
            QCOMPARE(sim.Stop(), 0);
            QVERIFY(!QFileInfo(sim.LinkPath()).isSymLink());
        } else {
            QVERIFY(sim.WaitForExit(5000));
            QVERIFY(sim.Stop() != 0);
            const QFileInfo link(sim.LinkPath());
            QCOMPARE(link.isSymLink() ? link.symLinkTarget() : QString(), target);
            QCOMPARE(ReadBytes(file), QByteArray("[Main]\n"));
            if (target.isEmpty())
                QCOMPARE(ReadBytes(sim.LinkPath()), QByteArray("mine"));
        }
    }
};

VELTRANE_TEST(TestSimProgram)

#include "tst_SimProgram.moc"
