#include "link/RegisterCache.h"
#include "link/SetupRecord.h"
#include "model/Instrument.h"
#include "platform/IniFiles.h"
#include "scpi/InstrumentScpi.h"
#include "tests/common/TestRegistry.h"
#include "tests/panel/PanelFixture.h"
#include "tests/remote/Session.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace PanelButtons;

bool WaitIdle(TLink &link) {
    if (link.Idle())
        return true;
    QSignalSpy idle(&link, &TLink::FellIdle);
    return idle.wait(20000) || link.Idle();
}

// The instrument as it stands after its start with every setting sent to the in-memory
// generator, and the SCPI engine on top.
struct TRemotePanel {
    QTemporaryDir dir;
    MemoryLinkPort port;
    TInstrument instrument{dir.filePath(QStringLiteral("veltrane.ini")), &port, 20};
    TInstrumentScpi scpi{instrument};
    TSession session{scpi};
    int changed = 0;

    explicit TRemotePanel(bool connected = true) {
        instrument.Start();
        QObject::connect(&instrument, &TInstrument::Changed, [this] { ++changed; });
        if (connected) {
            instrument.Link().SetConnected(TPortChoice{1, QStringLiteral("memory")});
            Settle();
            instrument.Tick();
            Settle();
        } else {
            for (int command = 0; command < RegisterCache::SlotCount; ++command)
                instrument.Cache().ClearPending(quint8(command));
        }
        port.port.ClearLog();
    }
    const TPanelModel &Model() const { return instrument.Model(); }
    const RegisterCache &Cache() const { return instrument.Cache(); }
    void Settle() { QVERIFY(WaitIdle(instrument.Link())); }
    QList<int> Pending() const {
        QList<int> pending;
        for (int command = 0; command < RegisterCache::SlotCount; ++command)
            if (Cache().IsCommandPending(quint8(command)))
                pending.append(command);
        return pending;
    }
};

} // namespace

class TestInstrumentScpi : public QObject {
    Q_OBJECT

private slots:
    // A remote change sends its own command, and only that one, with the value the panel's own
    // control would send; whoever shows the instrument is told once.
    void remoteChangeSendsItsCommand_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("command");
        QTest::addColumn<qint32>("value");
        QTest::newRow("frequency 1") << QByteArray("FREQ 1.5 MHz") << 1 << 1500000;
        QTest::newRow("frequency 2") << QByteArray("FREQ2 2 kHz") << 2 << 2000;
        QTest::newRow("phase 1") << QByteArray("PHAS -180") << 5 << -1800;
        QTest::newRow("phase 2") << QByteArray("PHAS2 90") << 6 << 900;
        QTest::newRow("sweep res.") << QByteArray("SWE:DWEL 1 ms") << 7 << 10000;
        QTest::newRow("sweep step") << QByteArray("SWE:STEP 500") << 8 << 500;
        QTest::newRow("level I") << QByteArray("POW -12.5") << 3 << -125;
        QTest::newRow("level Q") << QByteArray("POW2 -1") << 4 << -10;
        QTest::newRow("DC value") << QByteArray("DC 50") << 18 << 500;
        QTest::newRow("function") << QByteArray("FUNC PM") << 15 << 1;
        QTest::newRow("output I") << QByteArray("OUTP ON") << 17 << 1;
        QTest::newRow("output Q DC") << QByteArray("OUTP2:MODE DC") << 13 << 1;
        QTest::newRow("output Q sine") << QByteArray("OUTP2:MODE SINE") << 13 << 0;
        QTest::newRow("comparator") << QByteArray("OUTP3 ON") << 10 << 1;
        QTest::newRow("filter") << QByteArray("FILT ON") << 11 << 1;
        QTest::newRow("backlight") << QByteArray("DISP:BACK ON") << 16 << 1;
    }
    void remoteChangeSendsItsCommand() {
        QFETCH(QByteArray, line);
        QFETCH(int, command);
        QFETCH(qint32, value);
        TRemotePanel panel;
        panel.session.Send(line);
        panel.Settle();
        QCOMPARE(panel.session.ErrorCodes(), QList<int>());
        QCOMPARE(panel.port.port.Sent(), Frame(quint8(command), value));
        QCOMPARE(panel.Pending(), QList<int>());
        QCOMPARE(panel.changed, 1);
    }

    // The same number typed on the keypad and sent over the socket ends in the same state.
    void parameterAsTheKeypadEntersIt() {
        TRemotePanel typed, remote;
        typed.instrument.SelectParameter(6);
        typed.instrument.KeypadNum();
        for (int digit : {1, 2, 5})
            typed.instrument.KeypadDigit(digit);
        typed.instrument.KeypadSign();
        typed.instrument.KeypadEnter();
        typed.instrument.Tick();
        typed.Settle();
        remote.instrument.SelectParameter(6);
        remote.session.Send("POW -12.5");
        remote.Settle();
        QCOMPARE(remote.Model().Parameters[6].Value, typed.Model().Parameters[6].Value);
        QCOMPARE(remote.Model().Display(1).Value, typed.Model().Display(1).Value);
        QCOMPARE(remote.Cache().GetCommandValue(3), typed.Cache().GetCommandValue(3));
        QCOMPARE(remote.port.port.Sent(), typed.port.port.Sent());
    }

    // LEDs and enabled states follow as the buttons set them.
    void switchesLightTheirButtons() {
        TRemotePanel panel;
        panel.session.Send("FUNC SWE;OUTP ON;OUTP2:MODE DC;:OUTP3 ON;FILT ON;DISP:BACK ON");
        const TPanelModel &model = panel.Model();
        QVERIFY(model.LedOn(3) && !model.LedOn(1)); // Btn3 is "Automatic frequency sweep"
        QCOMPARE(model.CurrentFunction, 4);
        QVERIFY(model.Enabled(ParameterButton(4)) && model.Enabled(ParameterButton(5)));
        QVERIFY(model.LedOn(OutputICosine) && !model.LedOn(OutputIOff));
        QVERIFY(model.Enabled(ParameterButton(6)));
        QVERIFY(model.LedOn(OutputQDcValue) && !model.LedOn(OutputQOff));
        QVERIFY(model.Enabled(ParameterButton(8)) && !model.Enabled(ParameterButton(7)));
        QVERIFY(model.LedOn(ComparatorOn) && !model.LedOn(ComparatorOff));
        QVERIFY(model.LedOn(Filter) && model.LedOn(Backlight));
        QCOMPARE(panel.session.Send("FUNC?;OUTP?;OUTP2:MODE?;:OUTP3?;FILT?;DISP:BACK?"),
                 QByteArray("SWE;1;DC;1;1;1"));
    }

    // A display shows a remote change of the parameter it shows, and only that.
    void displaysFollowWhatTheyShow() {
        TRemotePanel panel;
        panel.session.Send("FREQ 2e6;FREQ2 5;POW -10");
        QCOMPARE(panel.Model().Display(0).Value, 2000000);
        QCOMPARE(panel.Model().Display(1).Value, -100);
        QCOMPARE(panel.Model().Parameters[1].Value, 5);
        QCOMPARE(panel.Model().EditedParameter, 0);
    }

    // A number being typed stays on its display; "ESC" then shows the remote value, "=" still
    // enters the typed one.
    void typingIsNotDisturbed() {
        TRemotePanel panel;
        panel.instrument.KeypadNum();
        panel.instrument.KeypadDigit(5);
        panel.session.Send("FREQ 3e6");
        QCOMPARE(panel.Model().Display(0).Value, 5);
        QCOMPARE(panel.session.Send("FREQ?"), QByteArray("3000000"));
        panel.instrument.KeypadEscape();
        QCOMPARE(panel.Model().Display(0).Value, 3000000);
    }

    // A knob turn is what the next query sees.
    void knobTurnIsVisibleToAQuery() {
        TRemotePanel panel;
        panel.instrument.KnobChange(0, 1);
        QCOMPARE(panel.session.Send("FREQ?"), QByteArray("1001000"));
    }

    // *RST: the design state, every setting sent again; the knobs stay where they are.
    void resetSendsTheDesignState() {
        TRemotePanel panel;
        panel.instrument.KnobChange(0, 7);
        panel.session.Send("FREQ 5;FUNC SLE;OUTP ON;FILT ON");
        panel.instrument.SelectParameter(3);
        panel.Settle();
        panel.port.port.ClearLog();
        panel.session.Send("*RST");
        panel.Settle();
        QCOMPARE(panel.port.port.Sent(), DesignStateFrames());
        QCOMPARE(panel.Model().EditedParameter, 0);
        QCOMPARE(panel.Model().Display(0).Value, 1000000);
        QCOMPARE(panel.Model().Display(1).Value, -600);
        QVERIFY(panel.Model().LedOn(1) && !panel.Model().LedOn(Filter));
        QCOMPARE(panel.Model().LastKnobPosition[0], 7);
    }

    // *SAV and *RCL keep the cache in the INI file as the menu's memories; a recall sends
    // every recalled value and shows the panel from it.
    void memoriesRoundTrip() {
        TRemotePanel panel;
        panel.instrument.SetSetup({QStringLiteral("Bench"), {}});
        panel.session.Send("FREQ 1234;OUTP2:MODE SINE;*SAV 2;:FREQ 5;:OUTP2:MODE OFF");
        panel.Settle();
        panel.port.port.ClearLog();
        panel.session.Send("*RCL 2");
        panel.Settle();
        QCOMPARE(panel.session.ErrorCodes(), QList<int>());
        QCOMPARE(panel.session.Send("FREQ?;OUTP2:MODE?"), QByteArray("1234;SINE"));
        QCOMPARE(panel.port.port.Sent().size(), DesignStateFrames().size());
        QCOMPARE(panel.port.model.Register(1), 1234);
        QCOMPARE(panel.Model().Display(0).Value, 1234);
        const TIniFile ini(panel.instrument.IniFileName());
        QCOMPARE(ini.ReadString(MemorySection(2), QStringLiteral("SectionName"), QString()),
                 QStringLiteral("Bench"));
    }

    // A memory never remembered changes nothing; a record that breaks the panel's rules is
    // told as the rule's message.
    void recallFailures() {
        TRemotePanel panel;
        {
            TIniFile ini(panel.instrument.IniFileName());
            ini.WriteInteger(MemorySection(1), QStringLiteral("P13"), 7);
            ini.UpdateFile();
        }
        panel.session.Send("*RCL 5");
        QCOMPARE(panel.Pending(), QList<int>());
        QCOMPARE(panel.changed, 0);
        QCOMPARE(panel.session.Send("SYST:ERR?"),
                 QByteArray("-200,\"Execution error;Memory F holds no settings\""));
        panel.session.Send("*RCL 1");
        QCOMPARE(panel.session.Send("SYST:ERR?"),
                 QByteArray("-200,\"Execution error;Wrong Q mode\""));
    }

    // Without a link, *OPC? is settled at once: a setting still pending is an error.
    void settledWithoutALink() {
        TRemotePanel panel(false);
        QCOMPARE(panel.session.Send("*OPC?"), QByteArray("1"));
        QCOMPARE(panel.session.Send("FREQ 5;*OPC?"), QByteArray("1"));
        QCOMPARE(panel.session.ErrorCodes(), QList<int>{-300});
    }
};

VELTRANE_TEST(TestInstrumentScpi)
#include "tst_InstrumentScpi.moc"
