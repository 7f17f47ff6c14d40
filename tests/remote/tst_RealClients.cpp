// Clients nobody here wrote, as installed from Debian: PyVISA with its pure-Python backend and
// lxi-tools, against the server over the panel model, with a generator that takes every setting
// at once.

#include "link/RegisterCache.h"
#include "model/Instrument.h"
#include "scpi/InstrumentScpi.h"
#include "scpi/ScpiServer.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/Programs.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The server port arrives as argv[1]. Each print adds one line to the output, in order. The write
// of FUNC SQUARE gets no reply, so the SYST:ERR? after it reads the -224 that the write raised.
const char *const PyVisaScript = R"(
import sys, pyvisa
rm = pyvisa.ResourceManager('@py')
inst = rm.open_resource('TCPIP::127.0.0.1::%s::SOCKET' % sys.argv[1],
                        read_termination='\n', write_termination='\n', timeout=5000)
print(inst.query('*IDN?'))
inst.write('FREQ 1.5 MHz;POW -12.5')
print(inst.query('*OPC?'))
print(inst.query('FREQ?;POW?'))
print(inst.query_ascii_values('SWE:DWEL?')[0])
inst.write('FUNC SQUARE')
print(inst.query('SYST:ERR?'))
inst.close()
)";

} // namespace

class TestRealClients : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Each object below is built over the one before it: the instrument over the port, the SCPI
    // layer over the instrument, the server over the SCPI layer.
    std::unique_ptr<MemoryLinkPort> port_;
    std::unique_ptr<TInstrument> session_;
    std::unique_ptr<TInstrumentScpi> instrument_;
    std::unique_ptr<TScpiServer> server_;

    // The port is passed as text because it goes to the Python script as an argument.
    QString Port() const { return QString::number(server_->Port()); }

private slots:
    // Runs before each test, so every test starts on fresh objects. Listening on port 0 lets the
    // system choose a free port, which Port() then reads back.
    void init() {
        port_ = std::make_unique<MemoryLinkPort>();
        session_ = std::make_unique<TInstrument>(dir_.filePath(QStringLiteral("veltrane.ini")),
                                                 port_.get(), 20);
        session_->Start();
        session_->Link().SetConnected(TPortChoice{1, QStringLiteral("memory")});
        instrument_ = std::make_unique<TInstrumentScpi>(*session_);
        server_ = std::make_unique<TScpiServer>(*instrument_);
        QVERIFY(server_->Listen(QHostAddress(QHostAddress::LocalHost), 0));
    }
    // Tears down in the reverse order of init, so no object outlives the one it was built over.
    void cleanup() {
        server_.reset();
        instrument_.reset();
        session_.reset();
        port_.reset();
    }

    // The compound query comes back as one line joined by ';'. The dwell is parsed to a float by
    // query_ascii_values, so Python prints 1e-06. Power is kept in tenths: -12.5 is stored as
    // -125.
    void pyvisa() {
        const TRun run =
            RunProgram(Python, {QStringLiteral("-c"), QString::fromUtf8(PyVisaScript), Port()});
        QVERIFY2(run.Exit == 0, run.Errors.constData());
        QCOMPARE(run.Output,
                 QByteArray("Veltrane,AD985x front panel,0," VELTRANE_VERSION_NUMBERS "\n"
                            "1\n"
                            "1500000;-12.5\n"
                            "1e-06\n"
                            "-224,\"Illegal parameter value\"\n"));
        QCOMPARE(session_->Model().Parameters[0].Value, 1500000);
        QCOMPARE(session_->Cache().GetCommandValue(3), -125);
    }

    void lxiTools() {
        // Fails with a hint, rather than skipping, when the program cannot be found.
        QVERIFY2(!LxiProgram().isEmpty(),
                 "lxi-tools is not installed (scripts/setup-deps installs it)");
        TRun run = RunLxi(server_->Port(), QStringLiteral("FREQ 2.5 kHz;:OUTP ON;*OPC?"));
        QVERIFY2(run.Exit == 0, run.Errors.constData());
        QCOMPARE(run.Output.trimmed(), QByteArray("1"));
        // Each RunLxi call is a separate connection. The second one reads back what the first one
        // set.
        run = RunLxi(server_->Port(), QStringLiteral("FREQ?;:OUTP?"));
        QCOMPARE(run.Output.trimmed(), QByteArray("2500;1"));
        QCOMPARE(session_->Model().Parameters[0].Value, 2500);
        QVERIFY(session_->Model().LedOn(PanelButtons::OutputICosine));
    }
};

VELTRANE_TEST(TestRealClients)
#include "tst_RealClients.moc"
