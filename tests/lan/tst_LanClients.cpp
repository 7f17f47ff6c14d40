// VXI-11 with clients nobody here wrote (PyVISA's pure-Python backend, lxi-tools, rpcinfo) and
// the system's rpcbind, all in a network namespace of the test's own: a VISA INSTR client asks
// the portmapper on 127.0.0.1:111 for the port, and discovery broadcasts, neither of which may
// reach the machine's own network. The panel's windows in this process and `veltrane-ctl
// serve` drive veltrane-sim on a pty.

#include "panel/Program.h"
#include "platform/IniFiles.h"
#include "tests/common/LinkWait.h"
#include "tests/common/MessageRecorder.h"
#include "tests/common/PanelIni.h"
#include "tests/common/PanelRemote.h"
#include "tests/common/SettingLines.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/Programs.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sched.h>

#ifndef VELTRANE_PANEL_EXECUTABLE
#error "VELTRANE_PANEL_EXECUTABLE must name the veltrane program"
#endif
#ifndef VELTRANE_CTL_EXECUTABLE
#error "VELTRANE_CTL_EXECUTABLE must name the veltrane-ctl program"
#endif

namespace {

// The namespace's own network: loopback, and a veth pair whose first end has a broadcast
// address, which discovery needs.
const char *const OwnAddress = "10.9.0.1";

bool Run(const QStringList &command) {
    return RunProgram(command.first(), command.mid(1)).Exit == 0;
}

// One PyVISA session on the INSTR address. Lines from standard input as the raw socket's
// end-to-end test runs them: a line with "?" prints its reply; any other line is written,
// then *OPC?, then the generator's registers that changed. Then a read ended by a termination
// character, the status byte, a device clear and the lock between two sessions.
const char *const PyVisaScript = R"(
import sys, pyvisa
state_path = sys.argv[1]
def registers():
    with open(state_path) as f:
        pairs = (line.strip().partition('=') for line in f)
        return {k: v for k, _, v in pairs if k.startswith('P')}
rm = pyvisa.ResourceManager('@py')
inst = rm.open_resource('TCPIP::127.0.0.1::INSTR', read_termination='\n',
                        write_termination='\n', timeout=20000)
print(inst.query('*IDN?'))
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
inst.read_termination = ';'
inst.write('FREQ?;POW?')
first = inst.read()
second = inst.read()
print(repr(first), repr(second))
inst.read_termination = '\n'
inst.write('FUNC SQUARE')
print('stb', inst.read_stb() & 0x04)
print(inst.query('SYST:ERR?'))
inst.write('*IDN?')
inst.clear()
print(inst.query('FREQ?'))
other = rm.open_resource('TCPIP::127.0.0.1::INSTR', read_termination='\n',
                         write_termination='\n', timeout=2000)
inst.lock_excl(timeout=1000)
try:
    other.write('FREQ 7 kHz')
    print('written while locked')
except pyvisa.errors.VisaIOError:
    print('locked')
inst.unlock()
other.write('FREQ 7 kHz')
print(other.query('*OPC?'), other.query('FREQ?'))
other.close()
inst.close()
)";

QByteArray Identity() {
    return QByteArray("Veltrane,AD985x front panel,0," VELTRANE_VERSION_NUMBERS);
}

// The panel's windows in this process with VXI-11 on, on the address given, answering the
// portmapper itself (no rpcbind runs in the namespace).
class TPanel {
public:
    TPanel(const SimProcess &sim, const QString &address) {
        WritePanelIni(IniPath(), true, sim.LinkPath());
        TIniFile ini(IniPath());
        ini.WriteString(QStringLiteral("Remote"), QStringLiteral("Address"), address);
        ini.UpdateFile();
        TConnectionOptions options;
        options.Timeout = 200;
        program = std::make_unique<TPanelProgram>(IniPath(), options, TRemoteOptions{true, 0},
                                                  &MakeRemoteControl);
        // The machine's rpcbind, should one run, is not the namespace's.
        RemoteFormOf(*program).Vxi11Server().RpcbindSocket = dir_.filePath("no-rpcbind.sock");
        WaitForLink(program->ConnectionForm());
        program->MainForm.FormActivate();
    }
    ~TPanel() {
        program->MainForm.close();
        program.reset();
    }
    QString IniPath() const { return dir_.filePath("veltrane.ini"); }
    TVxi11Server &Vxi11() { return RemoteFormOf(*program).Vxi11Server(); }

    MessageRecorder messages;

private:
    QTemporaryDir dir_;

public:
    std::unique_ptr<TPanelProgram> program;
};

} // namespace

class TestLanClients : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (::unshare(CLONE_NEWNET) != 0)
            QSKIP("No network namespace of the test's own can be made here (it needs root or "
                  "CAP_SYS_ADMIN): the INSTR, discovery and rpcbind tests need port 111 and "
                  "broadcasts, which must not reach the machine's own network.");
        QVERIFY(Run({"ip", "link", "set", "lo", "up"}));
        QVERIFY(Run({"ip", "link", "add", "lan0", "type", "veth", "peer", "name", "lan1"}));
        QVERIFY(Run({"ip", "addr", "add", QStringLiteral("%1/24").arg(OwnAddress), "broadcast",
                     "10.9.0.255", "dev", "lan0"}));
        QVERIFY(Run({"ip", "link", "set", "lan0", "up"}));
        QVERIFY(Run({"ip", "link", "set", "lan1", "up"}));
        QVERIFY2(!LxiProgram().isEmpty(),
                 "lxi-tools is not installed (scripts/setup-deps installs it)");
    }

    // PyVISA on TCPIP::127.0.0.1::INSTR through the panel: every setting reaches the
    // generator's registers, and reads, the status byte, clear and locks work as VISA wants.
    void pyvisaThroughThePanel() {
        SimProcess sim({"--baud", "0"});
        TPanel panel(sim, QStringLiteral("127.0.0.1"));
        QCOMPARE(panel.Vxi11().Discovery(), TVxi11Server::diOwnPortmapper);
        QByteArray input, expected = Identity() + '\n';
        for (const auto &[line, printed] : EverySettingLine()) {
            input += line + '\n';
            expected += printed + '\n';
        }
        expected += "'1500000' '-12.5\\n'\n"
                    "stb 4\n"
                    "-224,\"Illegal parameter value\"\n"
                    "1500000\n"
                    "locked\n"
                    "1 7000\n";
        const TRun run = RunProgram(
            Python, {QStringLiteral("-c"), QString::fromUtf8(PyVisaScript), sim.StatePath()},
            input);
        QVERIFY2(run.Exit == 0, run.Errors.constData());
        QCOMPARE(run.Output, expected);
        QCOMPARE(sim.State().value("P1"), 7000);
        QVERIFY(panel.messages.texts.isEmpty());
    }

    // `lxi scpi` without --raw speaks VXI-11; `lxi discover` broadcasts to the portmapper and
    // asks each instrument that answers for its identity.
    void lxiThroughThePanel() {
        SimProcess sim({"--baud", "0"});
        TPanel panel(sim, QStringLiteral("0.0.0.0"));
        QCOMPARE(panel.Vxi11().Discovery(), TVxi11Server::diOwnPortmapper);
        TRun run = RunProgram(LxiProgram(), {"scpi", "-a", "127.0.0.1", "*IDN?"});
        QVERIFY2(run.Exit == 0, run.Errors.constData());
        QCOMPARE(run.Output.trimmed(), Identity());
        run = RunProgram(LxiProgram(), {"scpi", "-a", OwnAddress, "FREQ 2.5 kHz;*OPC?"});
        QCOMPARE(run.Output.trimmed(), QByteArray("1"));
        QCOMPARE(sim.State().value("P1"), 2500);

        // The portmapper's own list, as rpcinfo asks for it.
        run = RunProgram(
            QStandardPaths::findExecutable(QStringLiteral("rpcinfo"), {"/usr/sbin", "/usr/bin"}),
            {"-p", "127.0.0.1"});
        QVERIFY2(run.Output.contains(QByteArray("395183    1   tcp  ") +
                                     QByteArray::number(panel.Vxi11().Port())),
                 run.Output.constData());

        run = RunProgram(LxiProgram(), {"discover", "-t", "2"});
        QVERIFY2(run.Exit == 0, run.Errors.constData());
        QVERIFY2(run.Output.contains(OwnAddress) && run.Output.contains(Identity()),
                 run.Output.constData());
    }

    // veltrane-ctl serve registers with the system's rpcbind (one of the test's own, in a mount
    // namespace with a /run of its own), also after an earlier run crashed and left its
    // registration behind, serves `lxi scpi` and PyVISA through it, and takes the registration
    // back when SIGTERM ends it.
    void serveWithRpcbind() {
        const QString rpcbind =
            QStandardPaths::findExecutable(QStringLiteral("rpcbind"), {"/usr/sbin", "/sbin"});
        QVERIFY2(!rpcbind.isEmpty(), "rpcbind is not installed (scripts/setup-deps installs it)");
        SimProcess sim({"--baud", "0"});
        QTemporaryDir dir;
        WritePanelIni(dir.filePath("veltrane.ini"), true);
        const QString serve = QStringLiteral("%1 --ini %2 --port %3 serve --remote 0")
                                  .arg(QStringLiteral(VELTRANE_CTL_EXECUTABLE),
                                       dir.filePath("veltrane.ini"), sim.LinkPath());
        const QString script = QStringLiteral(R"(
mount -t tmpfs tmpfs /run || exit 3
%1 -f & rpcbind=$!
for i in $(seq 50); do [ -S /run/rpcbind.sock ] && break; sleep 0.1; done
%2 & crashed=$!
for i in $(seq 100); do rpcinfo -p 127.0.0.1 | grep -q 395183 && break; sleep 0.1; done
kill -KILL $crashed; wait $crashed
%2 & serve=$!
trap 'kill -TERM $serve' TERM
wait $serve; wait $serve; status=$?
rpcinfo -p 127.0.0.1 | grep -c 395183
kill $rpcbind
exit $status
)")
                                   .arg(rpcbind, serve);
        QProcess host;
        host.start(QStringLiteral("unshare"), {"-m", "sh", "-c", script});
        QVERIFY(host.waitForStarted(5000));
        QSignalSpy output(&host, &QProcess::readyReadStandardOutput);
        QByteArray printed;
        while (printed.count("registered with rpcbind") < 2 && output.wait(20000))
            printed += host.readAllStandardOutput();
        QVERIFY2(printed.count("registered with rpcbind") == 2, printed.constData());

        // rpcbind in the namespace answers on 127.0.0.1:111 for every process in it, with the
        // port of the server that runs.
        TRun run = RunProgram(LxiProgram(), {"scpi", "-a", "127.0.0.1", "*IDN?"});
        QCOMPARE(run.Output.trimmed(), Identity());
        run = RunProgram(Python, {"-c", "import pyvisa\n"
                                        "i = pyvisa.ResourceManager('@py').open_resource("
                                        "'TCPIP::127.0.0.1::INSTR', read_termination='\\n')\n"
                                        "i.write('POW -3');print(i.query('*OPC?'))"});
        QCOMPARE(run.Output.trimmed(), QByteArray("1"));
        QCOMPARE(QByteArray::number(sim.State().value("P3")), Bits16(-30));

        host.terminate();
        QVERIFY(host.waitForFinished(20000));
        printed += host.readAllStandardOutput();
        QCOMPARE(host.exitCode(), 0);
        // Nothing left registered.
        QVERIFY2(printed.endsWith("\n0\n"), printed.constData());
    }

    // The real panel registers with rpcbind too, and SIGTERM, which ends it cleanly, takes the
    // registration back.
    void panelWithRpcbind() {
        const QString rpcbind =
            QStandardPaths::findExecutable(QStringLiteral("rpcbind"), {"/usr/sbin", "/sbin"});
        QVERIFY2(!rpcbind.isEmpty(), "rpcbind is not installed (scripts/setup-deps installs it)");
        SimProcess sim({"--baud", "0"});
        QTemporaryDir dir;
        WritePanelIni(dir.filePath("veltrane.ini"), true);
        const QString script = QStringLiteral(R"(
mount -t tmpfs tmpfs /run || exit 3
%1 -f & rpcbind=$!
for i in $(seq 50); do [ -S /run/rpcbind.sock ] && break; sleep 0.1; done
QT_QPA_PLATFORM=offscreen %2 --ini %3 --port %4 --remote 5025 & panel=$!
trap 'kill -TERM $panel' TERM
for i in $(seq 200); do rpcinfo -p 127.0.0.1 | grep -q 395183 && break; sleep 0.1; done
echo registered
wait $panel; wait $panel; status=$?
rpcinfo -p 127.0.0.1 | grep -c 395183
kill $rpcbind
exit $status
)")
                                   .arg(rpcbind, QStringLiteral(VELTRANE_PANEL_EXECUTABLE),
                                        dir.filePath("veltrane.ini"), sim.LinkPath());
        QProcess host;
        host.start(QStringLiteral("unshare"), {"-m", "sh", "-c", script});
        QVERIFY(host.waitForStarted(5000));
        QSignalSpy output(&host, &QProcess::readyReadStandardOutput);
        QByteArray printed;
        while (!printed.contains("registered\n") && output.wait(30000))
            printed += host.readAllStandardOutput();
        QVERIFY2(printed.contains("registered\n"), printed.constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            RunProgram(LxiProgram(), {"scpi", "-a", "127.0.0.1", "*IDN?"}).Output.trimmed(),
            Identity(), 20000);

        host.terminate();
        QVERIFY(host.waitForFinished(20000));
        printed += host.readAllStandardOutput();
        QCOMPARE(host.exitCode(), 0);
        QVERIFY2(printed.endsWith("registered\n0\n"), printed.constData());
    }
};

VELTRANE_TEST(TestLanClients)
#include "tst_LanClients.moc"
