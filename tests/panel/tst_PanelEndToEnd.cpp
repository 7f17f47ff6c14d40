// The real windows, and the real program, against veltrane-sim on a pty: the serial path as a
// user at the bench has it.

#include "panel/Program.h"
#include "platform/IniFiles.h"
#include "platform/Torrybtn.h"
#include "tests/common/LinkWait.h"
#include "tests/common/MessageRecorder.h"
#include "tests/common/PanelIni.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestRegistry.h"

#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#ifndef VELTRANE_PANEL_EXECUTABLE
#error "VELTRANE_PANEL_EXECUTABLE must name the veltrane program"
#endif

namespace {

// The design state as the generator holds it: the bits that travel of each value.
const QMap<QString, qint64> DesignState = {
    {"P1", 1000000}, {"P2", 2000000}, {"P3", 0xFDA8}, {"P4", 0},  {"P5", 0},
    {"P6", 0},       {"P7", 10},      {"P8", 1000},   {"P10", 0}, {"P11", 0},
    {"P13", 2},      {"P15", 0},      {"P16", 0},     {"P17", 0}, {"P18", 0}};

bool HoldsDesignState(const QMap<QString, qint64> &state) {
    for (auto it = DesignState.cbegin(); it != DesignState.cend(); ++it)
        if (!state.contains(it.key()) || state.value(it.key()) != it.value())
            return false;
    return true;
}

// The program's windows on the simulator's link with short time-outs, started and past their
// first tick: the link entered and the fifteen settings sent.
struct PanelOnSim {
    QTemporaryDir dir;
    MessageRecorder messages;
    std::unique_ptr<TPanelProgram> program;

    explicit PanelOnSim(const SimProcess &sim) {
        const QString iniPath = dir.filePath("veltrane.ini");
        WritePanelIni(iniPath, true, sim.LinkPath());
        TConnectionOptions options;
        options.Timeout = 200;
        program = std::make_unique<TPanelProgram>(iniPath, options);
        WaitForLink(program->ConnectionForm());
        program->MainForm.FormActivate();
        program->MainForm.Timer1Timer();
        WaitForLink(program->ConnectionForm());
    }
};

// The program made as it starts, on an INI file that connects to the simulator, before anything
// of it ran.
struct ProgramBesideSim {
    QTemporaryDir dir;
    QString iniPath = dir.filePath("veltrane.ini");
    MessageRecorder messages;
    std::unique_ptr<TPanelProgram> program;

    explicit ProgramBesideSim(const SimProcess &sim) {
        WritePanelIni(iniPath, true, sim.LinkPath());
        program = std::make_unique<TPanelProgram>(iniPath);
    }
};

TTorryButton *Btn(TPanelProgram &program, int number) {
    return program.MainForm.findChild<TTorryButton *>(QStringLiteral("Btn%1").arg(number));
}

} // namespace

class TestPanelEndToEnd : public QObject {
    Q_OBJECT

private slots:
    // Start with auto-connect: the link is entered, the first tick sends the fifteen settings,
    // a function click goes out at once; the close leaves the link and writes the INI file.
    void windowsAgainstTheVirtualGenerator() {
        SimProcess sim({"--baud", "0"});
        ProgramBesideSim panel(sim);
        const QString &iniPath = panel.iniPath;
        const MessageRecorder &messages = panel.messages;
        std::unique_ptr<TPanelProgram> &program = panel.program;
        QVERIFY(WaitForLink(program->ConnectionForm()));
        QVERIFY(program->ConnectionForm().IsConnected());
        QCOMPARE(sim.State().value("Link"), 1);
        program->MainForm.FormActivate();
        program->MainForm.Timer1Timer();
        QVERIFY(WaitForLink(program->ConnectionForm()));
        QVERIFY(HoldsDesignState(sim.State()));
        QCOMPARE(sim.State().value("Frames"), 16);
        QVERIFY(Btn(*program, 41)->LedOn());

        QTest::mouseClick(Btn(*program, 3), Qt::LeftButton);
        QVERIFY(WaitForLink(program->ConnectionForm()));
        QCOMPARE(program->MainForm.StatusText(2), QString("Mode set OK"));
        QCOMPARE(sim.State().value("P15"), 4);

        program->MainForm.close();
        program.reset();
        QCOMPARE(sim.State().value("Link"), 0);
        const TIniFile ini(iniPath);
        QCOMPARE(ini.ReadInteger("Main", "P15", -1), 4);
        QCOMPARE(ini.ReadString("Ports", "COM1", ""), sim.LinkPath());
        QVERIFY(messages.texts.isEmpty());
    }

    // The first frame waits for no dialog and for no link: the window is built alone, the link
    // opens by itself once the frame is on the screen, and the dialogs the user did not open are
    // never made (remote control off).
    void firstFrameBeforeDialogsAndLink() {
        SimProcess sim({"--baud", "0"});
        ProgramBesideSim panel(sim);
        const MessageRecorder &messages = panel.messages;
        std::unique_ptr<TPanelProgram> &program = panel.program;
        QVERIFY(program->MainForm.findChildren<QDialog *>().isEmpty());
        program->MainForm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program->MainForm));
        QTRY_VERIFY(program->MainForm.FirstFrameShown());
        QTRY_VERIFY_WITH_TIMEOUT(Btn(*program, 41)->LedOn(), 5000);
        QCOMPARE(sim.State().value("Link"), 1);
        QCOMPARE(program->MainForm.findChildren<QDialog *>().size(), 1);
        QVERIFY(program->MainForm.findChild<TConnectionForm *>());
        program->MainForm.close();
        program.reset();
        QCOMPARE(sim.State().value("Link"), 0);
        QVERIFY(messages.texts.isEmpty());
    }

    // The adapter pulled while the link is up: the LED goes off, the panel finds the generator
    // again by itself and brings it back to the panel's state, nothing lost.
    void generatorUnpluggedAndBack() {
        SimProcess sim({"--baud", "0", "--vanish-after", "17", "--return-after", "1500"});
        PanelOnSim panel(sim);
        TPanelProgram &program = *panel.program;
        QVERIFY(HoldsDesignState(sim.State()));
        QTest::mouseClick(Btn(program, 22), Qt::LeftButton); // the 17th frame, then it vanishes

        // The loss shows at the latest with the tick after the next failing exchange.
        QTest::mouseClick(Btn(program, 27), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!Btn(program, 41)->LedOn(), 3000);
        QVERIFY(program.ConnectionForm().Reconnecting());
        QTest::mouseClick(Btn(program, 32), Qt::LeftButton); // changed while it is away

        QTRY_VERIFY_WITH_TIMEOUT(Btn(program, 41)->LedOn(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sim.State().value("P16"), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(sim.State().value("P10"), 1, 5000);
        const QMap<QString, qint64> state = sim.State();
        QCOMPARE(state.value("P17"), 1);
        QCOMPARE(state.value("P1"), 1000000);
        QCOMPARE(state.value("Link"), 1);
        QVERIFY(!program.ConnectionForm().Reconnecting());
        program.MainForm.close();
    }

    // A user who leaves the link while it is being looked for again stops the search.
    void leavingStopsTheSearch() {
        SimProcess sim({"--baud", "0", "--vanish-after", "16"});
        PanelOnSim panel(sim);
        TPanelProgram &program = *panel.program;
        QTest::mouseClick(Btn(program, 22), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(program.ConnectionForm().Reconnecting(), 3000);
        program.ConnectionForm().SetConnected(false);
        QVERIFY(!program.ConnectionForm().Reconnecting());
        program.MainForm.close();
    }

    // The program itself: started beside its INI file, it talks to the generator; ended as a
    // session ends it, it leaves the link and keeps its state.
    void theProgramKeepsItsStateWhenEnded() {
        SimProcess sim({"--baud", "0"});
        QTemporaryDir dir;
        const QString program = dir.filePath("veltrane");
        QVERIFY(QFile::copy(VELTRANE_PANEL_EXECUTABLE, program));
        WritePanelIni(dir.filePath("veltrane.ini"), true, sim.LinkPath());
        QProcess panel;
        panel.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        panel.setProcessEnvironment(environment);
        panel.start(program, {});
        QVERIFY(panel.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(HoldsDesignState(sim.State()), 10000);
        ::kill(pid_t(panel.processId()), SIGTERM);
        QVERIFY(panel.waitForFinished(10000));
        QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(panel.exitCode(), 0);
        QCOMPARE(sim.State().value("Link"), 0);
        const TIniFile ini(dir.filePath("veltrane.ini"));
        QCOMPARE(ini.ReadInteger("Main", "P1", -1), 1000000);
        QCOMPARE(ini.ReadInteger("General", "ColorSet", -1), 4);
    }
};

VELTRANE_TEST(TestPanelEndToEnd)
#include "tst_PanelEndToEnd.moc"
