// Remote control end to end: clients nobody here wrote (PyVISA, lxi-tools) drive veltrane-sim
// on a pty through the panel's windows in this process, through `veltrane-ctl serve`, and
// through the real `veltrane --remote`.

#include "controls/Knob.h"
#include "controls/LcdDisplay.h"
#include "panel/Program.h"
#include "platform/IniFiles.h"
#include "platform/Torrybtn.h"
#include "tests/common/LinkWait.h"
#include "tests/common/MessageRecorder.h"
#include "tests/common/PanelIni.h"
#include "tests/common/PanelRemote.h"
#include "tests/common/SettingLines.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/Client.h"
#include "tests/remote/NoPortmapper.h"
#include "tests/remote/Programs.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#ifndef VELTRANE_CTL_EXECUTABLE
#error "VELTRANE_CTL_EXECUTABLE must name the veltrane-ctl program"
#endif
#ifndef VELTRANE_PANEL_EXECUTABLE
#error "VELTRANE_PANEL_EXECUTABLE must name the veltrane program"
#endif

namespace {

// One PyVISA session over the whole table: a line with "?" prints its reply; any other line is
// written, followed by *OPC?, and then the registers the generator's state file shows changed
// since the line before ("P1=1500000"), in command order. The state file is written before the
// generator acknowledges, so what *OPC? waited for is in it.
const char *const PyVisaScript = R"(
import sys, pyvisa
port, state_path = sys.argv[1], sys.argv[2]
def registers():
    with open(state_path) as f:
        pairs = (line.strip().partition('=') for line in f)
        return {k: v for k, _, v in pairs if k.startswith('P')}
rm = pyvisa.ResourceManager('@py')
inst = rm.open_resource('TCPIP::127.0.0.1::%s::SOCKET' % port, read_termination='\n',
                        write_termination='\n', timeout=20000)
inst.query('*OPC?')
before = registers()
for line in sys.stdin.read().splitlines():
    if '?' in line:
        print(inst.query(line))
        continue
    inst.write(line)
    done = inst.query('*OPC?')
    after = registers()
    changed = sorted((k for k in after if before.get(k) != after[k]), key=lambda k: int(k[1:]))
    print(done, ' '.join(k + '=' + after[k] for k in changed))
    before = after
inst.close()
)";

// Each line of the session and what it prints: every setting of the tree changes exactly its
// register, a memory comes back, errors come back through SYSTem:ERRor?, *RST brings the design
// state.
const QList<QPair<QByteArray, QByteArray>> &Session() {
    static const QList<QPair<QByteArray, QByteArray>> lines =
        EverySettingLine() +
        QList<QPair<QByteArray, QByteArray>>{
            {"*SAV 3", "1 "},
            {"FREQ 2 kHz;POW MIN", "1 P1=2000 P3=" + Bits16(-699)},
            {"*RCL 3", "1 P1=1500000 P3=" + Bits16(-125)},
            {"FREQ 200 MHz", "1 "},
            {"*RCL 7", "1 "},
            {"SYST:ERR?", "-222,\"Data out of range\""},
            {"SYST:ERR?", "-200,\"Execution error;Memory H holds no settings\""},
            {"SYST:ERR?", "0,\"No error\""},
            {"*RST", "1 P1=1000000 P2=2000000 P3=" + Bits16(-600) +
                         " P4=0 P5=0 P6=0 P7=10 P8=1000 P10=0 P11=0 P13=2 P15=0 P16=0 P17=0 P18=0"},
        };
    return lines;
}

// The remote control as a user runs it against the generator.
class TRemoteHost {
public:
    virtual ~TRemoteHost() = default;
    virtual quint16 Port() const = 0;
    // Ends it as its user does; false when it did not end cleanly.
    virtual bool Stop() = 0;
    QString IniPath() const { return dir_.filePath("veltrane.ini"); }

protected:
    QTemporaryDir dir_;
};

// The panel's windows in this process, serving on a free port once activated.
class TPanelHost : public TRemoteHost {
public:
    explicit TPanelHost(const SimProcess &sim) {
        WritePanelIni(IniPath(), true, sim.LinkPath());
        TConnectionOptions options;
        options.Timeout = 200;
        program = std::make_unique<TPanelProgram>(IniPath(), options, TRemoteOptions{true, 0},
                                                  &MakeRemoteControl);
        KeepPortmapperAlone(RemoteFormOf(*program));
        WaitForLink(program->ConnectionForm());
        program->MainForm.FormActivate();
    }
    ~TPanelHost() override { Stop(); }
    quint16 Port() const override { return RemoteFormOf(*program).Server().Port(); }
    bool Stop() override {
        if (program) {
            program->MainForm.close();
            program.reset();
        }
        return messages.texts.isEmpty();
    }
    TMainForm &Main() { return program->MainForm; }
    int Clients() const { return RemoteFormOf(*program).Server().ClientCount(); }

    MessageRecorder messages;
    std::unique_ptr<TPanelProgram> program;
};

// veltrane-ctl serve as a process of its own, on a free port it names.
class TServeHost : public TRemoteHost {
public:
    explicit TServeHost(const SimProcess &sim) {
        WritePanelIni(IniPath(), true);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VELTRANE_CTL_EXECUTABLE),
                       {"--ini", IniPath(), "--timeout", "200", "serve", "--port", sim.LinkPath(),
                        "--remote", "0", "--no-vxi11", "--http", "0"});
        static const QRegularExpression listening(QStringLiteral("^listening on [^ ]+:(\\d+)$"));
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        const QRegularExpressionMatch match =
            listening.match(QString::fromUtf8(process_.readLine().trimmed()));
        port_ = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    }
    ~TServeHost() override { Stop(); }
    quint16 Port() const override { return port_; }
    bool Stop() override {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(1000);
            return false;
        }
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    QProcess process_;
    quint16 port_ = 0;
};

std::unique_ptr<TRemoteHost> StartHost(const QString &kind, const SimProcess &sim) {
    if (kind == QStringLiteral("panel"))
        return std::make_unique<TPanelHost>(sim);
    return std::make_unique<TServeHost>(sim);
}

// A port nobody listens on right now.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

} // namespace

class TestRemoteEndToEnd : public QObject {
    Q_OBJECT

    void hosts() {
        QTest::addColumn<QString>("host");
        QTest::newRow("panel") << QStringLiteral("panel");
        QTest::newRow("serve") << QStringLiteral("serve");
    }

private slots:
    // PyVISA works through the whole tree, lxi-tools sends a line of its own; the host ends and
    // leaves the link, and the memory is in the INI file.
    void clientsDriveTheGenerator_data() { hosts(); }
    void clientsDriveTheGenerator() {
        QFETCH(QString, host);
        SimProcess sim({"--baud", "0"});
        std::unique_ptr<TRemoteHost> remote = StartHost(host, sim);
        QVERIFY(remote->Port() != 0);

        QByteArray input, expected;
        for (const auto &[line, output] : Session()) {
            input += line + '\n';
            expected += output + '\n';
        }
        const QStringList arguments = {QStringLiteral("-c"), QString::fromUtf8(PyVisaScript),
                                       QString::number(remote->Port()), sim.StatePath()};
        const TRun pyvisa = RunProgram(Python, arguments, input);
        QVERIFY2(pyvisa.Exit == 0, pyvisa.Errors.constData());
        QCOMPARE(pyvisa.Output, expected);

        const TRun lxi = RunLxi(remote->Port(), QStringLiteral("FREQ 2.5 kHz;:OUTP ON;*OPC?"));
        QVERIFY2(lxi.Exit == 0, lxi.Errors.constData());
        QCOMPARE(lxi.Output.trimmed(), QByteArray("1"));
        QCOMPARE(sim.State().value("P1"), 2500);
        QCOMPARE(sim.State().value("P17"), 1);

        QVERIFY(remote->Stop());
        QCOMPARE(sim.State().value("Link"), 0);
        const TIniFile ini(remote->IniPath());
        QCOMPARE(ini.ReadInteger("Section3", "P1", -1), 1500000);
        QCOMPARE(ini.ReadInteger("Section3", "P13", -1), 1);
    }

    // A remote change shows on the displays and LEDs at once, the status bar says "Remote"
    // while a client is connected, and a knob turned by hand is what the next query reads.
    void panelShowsRemoteChanges() {
        SimProcess sim({"--baud", "0"});
        TPanelHost host(sim);
        TMainForm &main = host.Main();
        const TRun lxi = RunLxi(host.Port(), QStringLiteral("FREQ 2.5 kHz;:POW -3;:OUTP ON;*OPC?"));
        QCOMPARE(lxi.Output.trimmed(), QByteArray("1"));
        QCOMPARE(main.Model().Parameters[0].Value, 2500);
        QCOMPARE(main.findChild<TLcdDisplay *>("LcdDisplay1")->Value(), 2500);
        QCOMPARE(main.findChild<TLcdDisplay *>("LcdDisplay2")->Value(), -30);
        QVERIFY(main.findChild<TTorryButton *>("Btn22")->LedOn());
        QVERIFY(!main.findChild<TTorryButton *>("Btn21")->LedOn());

        {
            TClient client(host.Port());
            QTRY_COMPARE(host.Clients(), 1);
            QCOMPARE(main.StatusText(0), QString("Remote"));
            TKnob *knob = main.findChild<TKnob *>("Knob1");
            knob->SetPosition(knob->Position() + 3);
            const qint64 turned = main.Model().Parameters[0].Value;
            QVERIFY(turned != 2500);
            QCOMPARE(client.Ask("FREQ?"), QByteArray::number(turned));
            QCOMPARE(client.Ask("*OPC?"), QByteArray("1"));
            QCOMPARE(sim.State().value("P1"), turned);
        }
        QTRY_COMPARE(host.Clients(), 0);
        QCOMPARE(main.StatusText(0), QString());
        QVERIFY(host.Stop());
    }

    // A megabyte of noise, an overlong line and then half a command from a client that leaves
    // send nothing to the generator, and the next client is served.
    void badInputChangesNothing_data() { hosts(); }
    void badInputChangesNothing() {
        QFETCH(QString, host);
        SimProcess sim({"--baud", "0"});
        std::unique_ptr<TRemoteHost> remote = StartHost(host, sim);
        {
            TClient settle(remote->Port());
            QCOMPARE(settle.Ask("*OPC?"), QByteArray("1"));
        }
        const QMap<QString, qint64> before = sim.State();
        {
            TClient noisy(remote->Port());
            QByteArray noise(1024 * 1024, '\0');
            QRandomGenerator random(31415);
            for (char &byte : noise)
                byte = char(random.bounded(256));
            noisy.Write(noise + '\n' + QByteArray(70 * 1024, 'F') + "\n*CLS;*OPC?\n");
            // Every line before it has run when *OPC? answers.
            QCOMPARE(noisy.ReadLine(), QByteArray("1"));
            noisy.Write("FREQ 5 MHz");
            noisy.Socket().disconnectFromHost();
        }
        if (auto *panel = dynamic_cast<TPanelHost *>(remote.get()))
            QTRY_COMPARE(panel->Clients(), 0);
        TClient next(remote->Port());
        QVERIFY(next.Ask("*IDN?").startsWith("Veltrane,"));
        QCOMPARE(next.Ask("FREQ?;*OPC?"), QByteArray("1000000;1"));
        QCOMPARE(sim.State(), before);
        QVERIFY(remote->Stop());
    }

    // A generator that goes away: *OPC? still answers, once the setting has failed, and the
    // failure waits in the error queue.
    void opcReportsASettingThatFailed_data() { hosts(); }
    void opcReportsASettingThatFailed() {
        QFETCH(QString, host);
        // Enter and the fifteen settings of the start, then the device is gone.
        SimProcess sim({"--baud", "0", "--vanish-after", "16"});
        std::unique_ptr<TRemoteHost> remote = StartHost(host, sim);
        TClient client(remote->Port());
        QCOMPARE(client.Ask("*OPC?;SYST:ERR?"), QByteArray("1;0,\"No error\""));
        QCOMPARE(client.Ask("FREQ 5 kHz;*OPC?"), QByteArray("1"));
        QCOMPARE(client.Ask("SYST:ERR?"),
                 QByteArray("-300,\"Device-specific error;Setting not acknowledged by the "
                            "generator\""));
        QCOMPARE(sim.State().value("P1"), 1000000);
    }

    // The program itself, started as a script starts it: its own INI file, the generator's port
    // and remote control for this run, none of which the INI file keeps.
    void theProgramServesWhenAsked() {
        SimProcess sim({"--baud", "0"});
        QTemporaryDir dir;
        const QString iniPath = dir.filePath("second.ini");
        WritePanelIni(iniPath, true);
        {
            // The raw socket alone: VXI-11 would look for the machine's portmapper.
            TIniFile ini(iniPath);
            ini.WriteBool(QStringLiteral("Remote"), QStringLiteral("Vxi11"), false);
            ini.UpdateFile();
        }
        const quint16 port = FreePort();
        QProcess panel;
        panel.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        panel.setProcessEnvironment(environment);
        panel.start(
            QStringLiteral(VELTRANE_PANEL_EXECUTABLE),
            {"--ini", iniPath, "--port", sim.LinkPath(), "--remote", QString::number(port)});
        QVERIFY(panel.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(RunLxi(port, QStringLiteral("*OPC?")).Output.trimmed(),
                                  QByteArray("1"), 20000);
        QCOMPARE(RunLxi(port, QStringLiteral("FREQ 3 kHz;*OPC?")).Output.trimmed(),
                 QByteArray("1"));
        QCOMPARE(sim.State().value("P1"), 3000);

        ::kill(pid_t(panel.processId()), SIGTERM);
        QVERIFY(panel.waitForFinished(10000));
        QCOMPARE(panel.exitCode(), 0);
        QCOMPARE(sim.State().value("Link"), 0);
        const TIniFile ini(iniPath);
        QCOMPARE(ini.ReadInteger("Main", "P1", -1), 3000);
        // The run's own choices stay out of the file.
        QVERIFY(!ini.ValueExists("Remote", "Enabled") && !ini.ValueExists("Remote", "Port"));
        QCOMPARE(ini.ReadString("Ports", "COM1", ""), QString());
    }
};

VELTRANE_TEST(TestRemoteEndToEnd)
#include "tst_RemoteEndToEnd.moc"
