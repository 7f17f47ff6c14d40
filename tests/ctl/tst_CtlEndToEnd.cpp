// The real veltrane-ctl against veltrane-sim on a pty, as a bench script runs it.

#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "model/PanelModel.h"
#include "platform/ComDrv32.h"
#include "platform/IniFiles.h"
#include "sim/GeneratorModel.h"
#include "sim/MemoryPort.h"
#include "tests/common/Files.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestRegistry.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#ifndef VELTRANE_CTL_EXECUTABLE
#error "VELTRANE_CTL_EXECUTABLE must name the veltrane-ctl program"
#endif

namespace {

// Outcome of one tool run. The status is the exit code only when the process ended normally; a
// crash or kill gives -1. Both streams are decoded as UTF-8.
struct CtlResult {
    int status = -1;
    QString out;
    QString err;
};

// The tool with an INI file of the test's own, which points COM1, the panel's port, at the
// simulator.
struct Bench {
    // The simulator is started by the constructor's initializer and serves the link at LinkPath().
    SimProcess sim;
    // Must stay declared before ini, because ini is initialized from dir's path.
    QTemporaryDir dir;
    QString ini = dir.filePath("veltrane.ini");
    // The exact bytes written, kept so tests can check that the tool leaves the INI file byte for
    // byte as it was.
    QByteArray iniText;

    // The simulator gets "--baud 0" followed by any extra arguments. Port=0 selects COM1: in
    // tst_PortChoice, Port=1 gives COM2. COM1 is mapped to the simulator's link path. Any record
    // sections in records are appended after the Ports section.
    explicit Bench(const QStringList &simArguments = {}, const QByteArray &records = {})
        : sim(QStringList{"--baud", "0"} + simArguments) {
        iniText = "[Connection]\nPort=0\n[Ports]\nCOM1=" + sim.LinkPath().toUtf8() + "\n" + records;
        WriteBytes(ini, iniText);
    }

    // Each run gets the test's INI and a 200 ms timeout ahead of the caller's arguments, so a
    // later argument can still be rejected by the tool itself.
    CtlResult Run(const QStringList &arguments, const QByteArray &input = {}) {
        QProcess ctl;
        ctl.start(VELTRANE_CTL_EXECUTABLE,
                  QStringList{"--ini", ini, "--timeout", "200"} + arguments);
        // Input goes to stdin and the channel is closed. A script read from "-" then sees its end
        // instead of blocking.
        ctl.write(input);
        ctl.closeWriteChannel();
        // A tool that hangs for 30 s aborts the whole test process rather than failing one row.
        if (!ctl.waitForFinished(30000))
            qFatal("veltrane-ctl did not end");
        return {ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1,
                QString::fromUtf8(ctl.readAllStandardOutput()),
                QString::fromUtf8(ctl.readAllStandardError())};
    }
    // The registers the generator holds, without the link mode.
    QMap<QString, qint64> Registers() const {
        // The simulator state also holds keys such as Frames, Link and W0. Only keys starting with
        // P are kept, so comparing against an exact map catches any extra register written.
        QMap<QString, qint64> registers;
        const QMap<QString, qint64> state = sim.State();
        for (auto it = state.cbegin(); it != state.cend(); ++it)
            if (it.key().startsWith('P') && it.key() != "P32")
                registers.insert(it.key(), it.value());
        return registers;
    }
};

// What the panel sends for a setting: stored as its handlers store it, sent as its timer sends
// it, inside the link's handshakes.
QByteArray PanelBytes(int index, qint32 value) {
    // Builds the panel's send path on an in-memory generator. Handshake(1) enters, StoreSetting
    // fills the cache as the panel's handlers do, SendPending flushes it, and Handshake(0) leaves.
    // Sent() then holds all three exchanges in order.
    GeneratorModel generator;
    MemoryPort port(generator);
    RegisterCache cache;
    CommandProtocol protocol(port, cache);
    protocol.Handshake(1);
    TPanelModel::StoreSetting(cache, index, value);
    protocol.SendPending();
    protocol.Handshake(0);
    return port.Sent();
}

// The frame lines of a dry run; notes and the comments after the bytes left out.
QStringList FrameLines(const QString &out) {
    // Lines starting with '#', such as "# wait 1s", are dropped. The rest are cut before the first
    // "  #". For example, "01 00 16 E3 60 94  # set freq1 1.5MHz" becomes "01 00 16 E3 60 94".
    QStringList frames;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#'))
            frames << line.section("  #", 0, 0);
    return frames;
}

} // namespace

// Each slot starts its own Bench, so its own simulator and INI file; no state carries between
// tests or rows.
class TestCtlEndToEnd : public QObject {
    Q_OBJECT

private slots:
    // A set changes exactly that register of the generator, inside the enter and leave
    // handshakes, and exits 0 without a word.
    void setChangesThatRegister_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<qint64>("value"); // the bits that travel
        // A value with a unit prefix is scaled to hertz: 1.5MHz arrives as 1500000.
        QTest::newRow("frequency") << QStringList{"set", "freq1", "1.5MHz"} << "P1" << 1500000ll;
        // -12.5 dBm is stored in tenths as -125. As a 16-bit two's-complement value that is 65536
        // - 125 = 65411 = 0xFF83, which is what the register holds.
        QTest::newRow("negative level")
            << QStringList{"set", "level-i", "-12.5dBm"} << "P3" << 0xFF83ll;
        QTest::newRow("output Q") << QStringList{"set", "out-q", "dc"} << "P13" << 1ll;
        QTest::newRow("function") << QStringList{"set", "function", "sweep"} << "P15" << 4ll;
    }
    void setChangesThatRegister() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, slot);
        QFETCH(qint64, value);
        Bench bench;

        const CtlResult result = bench.Run(arguments);

        QCOMPARE(result.status, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        // An exact one-entry map, so any other P register written by the run fails the row.
        QCOMPARE(bench.Registers(), (QMap<QString, qint64>{{slot, value}}));
        // Three frames: the enter handshake, the setting, and the leave handshake.
        QCOMPARE(bench.sim.State().value("Frames"), 3);
        // Link 0 shows the leave handshake was taken.
        QCOMPARE(bench.sim.State().value("Link"), 0);
        // A set must not rewrite the INI file.
        QCOMPARE(ReadBytes(bench.ini), bench.iniText);
    }

    // Bad input is named and nothing is sent: the port is not even opened.
    void badInputSendsNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // 200 MHz is above the 120 MHz maximum named in the message.
        QTest::newRow("out of range") << QStringList{"set", "freq1", "200MHz"}
                                      << "freq1: 200MHz is out of range (1 Hz to 120 MHz)";
        QTest::newRow("unknown setting")
            << QStringList{"set", "frq1", "1MHz"} << "unknown setting \"frq1\"";
        // 20 MHz times 15 gives 300 MHz. The AST variant refuses that, while clockFlashReadBack
        // accepts the same numbers for ASQ, so the limit depends on the variant.
        QTest::newRow("clock above the chip")
            << QStringList{"clock",     "flash", "--variant", "AST",
                           "--crystal", "20MHz", "--pll",     "15"}
            << "can't exceed 200 MHz";
        // The default Bench writes no record sections.
        QTest::newRow("no such memory") << QStringList{"recall", "B"} << "has no section";
        QTest::newRow("bad script line") << QStringList{"run", "-"} << "-: line 2: unknown";
        // A zero timeout is refused.
        QTest::newRow("bad option")
            << QStringList{"--timeout", "0", "clock", "show"} << "--timeout takes";
        QTest::newRow("no COM99") << QStringList{"--port", "COM99", "clock", "show"}
                                  << "COM1 to COM16";
        QTest::newRow("serve on a host name")
            << QStringList{"serve", "--listen", "example.org"} << "--listen takes an address";
        QTest::newRow("serve on no port")
            << QStringList{"serve", "--remote", "65536"} << "--remote takes a port";
        QTest::newRow("remote port without serve")
            << QStringList{"--remote", "5025", "set", "freq1", "1MHz"}
            << "--remote, --listen and --http belong to serve";
        QTest::newRow("serve pages on no port")
            << QStringList{"serve", "--http", "eighty"} << "--http takes a port";
        QTest::newRow("pages without serve")
            << QStringList{"--http", "8080", "set", "freq1", "1MHz"} << "belong to serve";
    }
    void badInputSendsNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Bench bench;

        // Every row gets the same stdin; only the "run -" row reads it.
        const CtlResult result = bench.Run(arguments, "set freq1 1MHz\nsend 9 1\n");

        // Status 2 marks bad input, as against status 1 for a link that fails in the other tests.
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.startsWith("veltrane-ctl: ") && result.err.contains(message),
                 qPrintable(result.err));
        QCOMPARE(bench.sim.State().value("Frames"), 0);
    }

    // A script stops at the first line the generator does not take, with its number, and
    // sends nothing after it.
    void scriptStopsAtTheFailingLine() {
        Bench bench({"--vanish-after", "3"}); // the enter handshake and two frames
        const QByteArray script = "# response at three points\n"
                                  "set freq1 1MHz\n"
                                  "\n"
                                  "set freq2 2MHz   # second point\n"
                                  "set phase1 90deg\n"
                                  "set dc 12.5%\n";
        WriteBytes(bench.dir.filePath("bench.txt"), script);

        const CtlResult result = bench.Run({"run", bench.dir.filePath("bench.txt")});

        // Status 1: the script parsed but the generator did not take a step.
        QCOMPARE(result.status, 1);
        QVERIFY2(result.err.startsWith("veltrane-ctl: line 5: set phase1 90deg: "),
                 qPrintable(result.err));
        QCOMPARE(bench.Registers(), (QMap<QString, qint64>{{"P1", 1000000}, {"P2", 2000000}}));
    }

    // The dry run opens no port and prints what the panel sends for the same setting.
    void dryRunIsWhatThePanelSends_data() {
        using namespace PanelButtons;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint32>("panelValue");
        // Rows pair a setting with the index and raw value the panel stores for it. The value is
        // always a qint32, matching the column type.
        QTest::newRow("freq1") << "freq1"
                               << "1.5MHz" << 0 << 1500000;
        QTest::newRow("freq2") << "freq2"
                               << "250k" << 1 << 250000;
        // Angles are stored in tenths of a degree: -90deg becomes -900.
        QTest::newRow("phase1") << "phase1"
                                << "-90deg" << 2 << -900;
        // A bare number is scaled as if it carried the unit: 180 becomes 1800.
        QTest::newRow("phase2") << "phase2"
                                << "180" << 3 << 1800;
        // 2.5us becomes 25, again in tenths.
        QTest::newRow("sweep-res") << "sweep-res"
                                   << "2.5us" << 4 << 25;
        QTest::newRow("sweep-step") << "sweep-step"
                                    << "100k" << 5 << 100000;
        QTest::newRow("level-i") << "level-i"
                                 << "-12.5dBm" << 6 << -125;
        QTest::newRow("level-q") << "level-q"
                                 << "-4.9" << 7 << -49;
        // 12.5% becomes 125.
        QTest::newRow("dc") << "dc"
                            << "12.5%" << 8 << 125;
        // Btn3, "Automatic frequency sweep"
        QTest::newRow("function") << "function"
                                  << "sweep" << int(siFunction) << FunctionTags[2];
        // For switch settings the expected value comes from the panel model's own mapping, not
        // from a literal.
        QTest::newRow("out-i") << "out-i"
                               << "cosine" << int(siOutputI)
                               << TPanelModel::OutputIValue(OutputICosine);
        QTest::newRow("out-q dc") << "out-q"
                                  << "dc" << int(siOutputQ)
                                  << TPanelModel::OutputQValue(OutputQDcValue);
        QTest::newRow("out-q off")
            << "out-q"
            << "off" << int(siOutputQ) << TPanelModel::OutputQValue(OutputQOff);
        QTest::newRow("comparator")
            << "comparator"
            << "on" << int(siComparator) << TPanelModel::ComparatorValue(ComparatorOn);
        QTest::newRow("filter") << "filter"
                                << "on" << int(siFilter) << 1;
        QTest::newRow("backlight") << "backlight"
                                   << "off" << int(siBacklight) << 0;
    }
    void dryRunIsWhatThePanelSends() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(int, index);
        QFETCH(qint32, panelValue);
        Bench bench;

        const CtlResult result = bench.Run({"--dry-run", "set", name, value});

        QCOMPARE(result.status, 0);
        const QStringList frames = FrameLines(result.out);
        // One line each for enter, the setting, and leave.
        QCOMPARE(frames.size(), 3);
        // QByteArray::fromHex skips the joining spaces, so the tool's printed bytes are compared
        // byte for byte with what the panel sends.
        QCOMPARE(QByteArray::fromHex(frames.join(' ').toLatin1()), PanelBytes(index, panelValue));
        // The dry run reached no simulator.
        QCOMPARE(bench.sim.State().value("Frames"), 0);
    }

    // A flashed clock configuration reads back as flashed.
    void clockFlashReadBack() {
        Bench bench;
        const CtlResult flash =
            bench.Run({"clock", "flash", "--variant", "ASQ", "--crystal", "20MHz", "--pll", "15"});
        QCOMPARE(flash.status, 0);
        QVERIFY2(flash.err.isEmpty(), qPrintable(flash.err));
        const QMap<QString, qint64> state = bench.sim.State();
        // The header word also appears as "header: 0100144F" in the show output below.
        QCOMPARE(state.value("W0"), 0x0100144F);
        // 120000000 Hz is the "max output: 120 MHz" shown below.
        QCOMPARE(state.value("W18"), 120000000);
        QCOMPARE(state.value("W20"), 0xD2FCCE28);

        // A second run against the same simulator: show reads back what flash wrote.
        const CtlResult show = bench.Run({"clock", "show"});
        QCOMPARE(show.status, 0);
        QCOMPARE(show.out, QString("chip: AD9854ASQ\ncrystal: 20 MHz\npll: x15\n"
                                   "dds clock: 300 MHz\nmax output: 120 MHz\nheader: 0100144F\n"));
    }

    // A recall sends the record as the panel's recall does, and leaves the file as it was.
    void recallSendsTheRecord() {
        // Recall letter C reads section Section2.
        Bench bench({}, "[Section2]\nP1=1500000\nP3=-125\nP13=0\nSectionName=bench\n");
        const CtlResult result = bench.Run({"recall", "C"});
        QCOMPARE(result.status, 0);
        // P3=-125 arrives as 0xFF83, as a set does. P13=0 is present in the map, so zero values
        // are still sent.
        QCOMPARE(bench.Registers(),
                 (QMap<QString, qint64>{{"P1", 1500000}, {"P3", 0xFF83}, {"P13", 0}}));
        // SectionName and the rest of the file are not rewritten by a recall.
        QCOMPARE(ReadBytes(bench.ini), bench.iniText);
    }

    // A port that does not open is named with the reason; the generator hears nothing.
    void portThatDoesNotOpen_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << false << "there is no such device";
        QTest::newRow("held by another program") << true << "another program holds it";
    }
    void portThatDoesNotOpen() {
        QFETCH(bool, held);
        QFETCH(QString, reason);
        Bench bench;
        // The holder always points at the simulator's link path but opens it only in the held row.
        TCommPortDriver holder;
        holder.SetComPortDevice(bench.sim.LinkPath());
        if (held)
            QVERIFY(holder.OpenPort());
        // In the missing row the tool is given a path in the temp directory that does not exist.
        const QString device = held ? bench.sim.LinkPath() : bench.dir.filePath("unplugged");

        // --port accepts a device path directly in place of a COMn name.
        const CtlResult result = bench.Run({"--port", device, "set", "freq1", "1MHz"});

        QCOMPARE(result.status, 1);
        // The hint after the reason differs by cause: a held port suggests the panel, a missing
        // one the adapter.
        QCOMPARE(result.err,
                 QString("veltrane-ctl: cannot open %1: %2").arg(device, reason) +
                     (held ? " (is the panel running?)\n" : " (is the adapter plugged in?)\n"));
        QCOMPARE(bench.sim.State().value("Frames"), 0);
    }

    // A generator that does not answer: status 1 after the protocol's attempts.
    void silentGenerator() {
        // With --silent the simulator gives no answers at all.
        Bench bench({"--silent"});
        const CtlResult result = bench.Run({"set", "freq1", "1MHz"});
        QCOMPARE(result.status, 1);
        // The message names both the COM port and the device it was mapped to.
        QVERIFY2(result.err.contains("no answer to the enter handshake on COM1 (" +
                                     bench.sim.LinkPath() + ")"),
                 qPrintable(result.err));
    }

    // Ctrl+C during a script's wait: the rest is skipped and the link is still left.
    void interruptLeavesTheLink() {
        Bench bench;
        QProcess ctl;
        // No --timeout is given here, unlike Bench::Run, and the script comes from stdin.
        ctl.start(VELTRANE_CTL_EXECUTABLE, {"--ini", bench.ini, "run", "-"});
        QVERIFY(ctl.waitForStarted());
        // Written out before the wait below, which runs no event loop.
        ctl.write("set freq1 1MHz\nwait 60s\nset freq2 2MHz\n");
        QVERIFY(ctl.waitForBytesWritten());
        ctl.closeWriteChannel();
        // Polls for up to 10 s until P1 appears. The first set has then been taken, and the tool
        // is in the 60 s wait when the signal arrives.
        QDeadlineTimer deadline(10000);
        while (!bench.sim.State().contains("P1") && !deadline.hasExpired())
            QThread::msleep(5);
        QVERIFY(bench.sim.State().contains("P1"));

        ::kill(pid_t(ctl.processId()), SIGINT);

        // 10 s is far below the 60 s wait, so finishing here shows the wait was cut short.
        QVERIFY(ctl.waitForFinished(10000));
        QCOMPARE(ctl.exitCode(), 1);
        QVERIFY(QString::fromUtf8(ctl.readAllStandardError())
                    .contains("line 2: wait 60s: interrupted"));
        // The link was still left after the interrupt.
        QCOMPARE(bench.sim.State().value("Link"), 0);
        QVERIFY(!bench.sim.State().contains("P2"));
    }

    void help() {
        Bench bench;
        const CtlResult result = bench.Run({"--help"});
        QCOMPARE(result.status, 0);
        QVERIFY(result.out.startsWith("Usage: veltrane-ctl"));
        // The help text lists each setting with its range.
        QVERIFY(result.out.contains("level-q     Level Q                  -4.9 dBm to 0.0 dBm"));
    }
};

VELTRANE_TEST(TestCtlEndToEnd)

#include "tst_CtlEndToEnd.moc"
