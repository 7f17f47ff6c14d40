#include "link/RegisterCache.h"
#include "link/SetupRecord.h"
#include "model/PanelModel.h"
#include "platform/IniFiles.h"
#include "scpi/ModelInstrument.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/Session.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace PanelButtons;

// The panel as it stands after its start, every setting sent: the design state in the cache,
// nothing pending, and the SCPI engine on top.
struct TRemotePanel {
    TPanelModel model;
    RegisterCache cache;
    TModelInstrument instrument{model, cache};
    TSession session{instrument};
    int changed = 0, kicked = 0;

    TRemotePanel() {
        model.StoreAllSettings(cache);
        model.SelectParameter(0);
        model.ShowParameter(FirstRightParameter);
        Acknowledge();
        instrument.Changed = [this] { ++changed; };
        instrument.Kick = [this] { ++kicked; };
    }
    void Acknowledge() {
        for (int command = 0; command < RegisterCache::SlotCount; ++command)
            cache.ClearPending(quint8(command));
    }
    QList<int> Pending() const {
        QList<int> pending;
        for (int command = 0; command < RegisterCache::SlotCount; ++command)
            if (cache.IsCommandPending(quint8(command)))
                pending.append(command);
        return pending;
    }
};

} // namespace

class TestModelInstrument : public QObject {
    Q_OBJECT

private slots:
    // A remote change stores its own command slot, and only that one, pending with the value
    // the panel's own control would store; the owner is told to show it and to send it.
    void remoteChangeStoresItsSlot_data() {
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
    void remoteChangeStoresItsSlot() {
        QFETCH(QByteArray, line);
        QFETCH(int, command);
        QFETCH(qint32, value);
        TRemotePanel panel;
        panel.session.Send(line);
        QCOMPARE(panel.session.ErrorCodes(), QList<int>());
        QCOMPARE(panel.Pending(), QList<int>{command});
        QCOMPARE(panel.cache.GetCommandValue(quint8(command)), value);
        QCOMPARE(panel.changed, 1);
        QCOMPARE(panel.kicked, 1);
    }

    // The same number typed on the keypad and sent over the socket ends in the same state.
    void parameterAsTheKeypadEntersIt() {
        TRemotePanel typed, remote;
        typed.model.SelectParameter(6);
        typed.model.KeypadNum();
        for (int digit : {1, 2, 5})
            typed.model.KeypadDigit(digit);
        typed.model.KeypadSign();
        typed.model.KeypadEnter(typed.cache);
        remote.model.SelectParameter(6);
        remote.session.Send("POW -12.5");
        QCOMPARE(remote.model.Parameters[6].Value, typed.model.Parameters[6].Value);
        QCOMPARE(remote.model.Display(1).Value, typed.model.Display(1).Value);
        QCOMPARE(remote.cache.GetCommandValue(3), typed.cache.GetCommandValue(3));
        QCOMPARE(remote.Pending(), typed.Pending());
    }

    // LEDs and enabled states follow as the buttons set them.
    void switchesLightTheirButtons() {
        TRemotePanel panel;
        panel.session.Send("FUNC SWE;OUTP ON;OUTP2:MODE DC;:OUTP3 ON;FILT ON;DISP:BACK ON");
        const TPanelModel &model = panel.model;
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
        QCOMPARE(panel.model.Display(0).Value, 2000000);
        QCOMPARE(panel.model.Display(1).Value, -100);
        QCOMPARE(panel.model.Parameters[1].Value, 5);
        QCOMPARE(panel.model.EditedParameter, 0);
    }

    // A number being typed stays on its display; "ESC" then shows the remote value, "=" still
    // enters the typed one.
    void typingIsNotDisturbed() {
        TRemotePanel panel;
        panel.model.KeypadNum();
        panel.model.KeypadDigit(5);
        panel.session.Send("FREQ 3e6");
        QCOMPARE(panel.model.Display(0).Value, 5);
        QCOMPARE(panel.session.Send("FREQ?"), QByteArray("3000000"));
        panel.model.KeypadEscape();
        QCOMPARE(panel.model.Display(0).Value, 3000000);
    }

    // A knob turn is what the next query sees.
    void knobTurnIsVisibleToAQuery() {
        TRemotePanel panel;
        panel.model.KnobChange(panel.cache, 0, 1);
        QCOMPARE(panel.session.Send("FREQ?"), QByteArray("1001000"));
    }

    // *RST: the design state, every setting pending; the knobs stay where they are.
    void resetStoresTheDesignState() {
        TRemotePanel panel;
        panel.model.LastKnobPosition[0] = 7;
        panel.session.Send("FREQ 5;FUNC SLE;OUTP ON;FILT ON");
        panel.model.SelectParameter(3);
        panel.Acknowledge();
        panel.session.Send("*RST");
        RegisterCache design;
        TPanelModel().StoreAllSettings(design);
        QCOMPARE(panel.Pending().size(), 15);
        for (int command : panel.Pending())
            QCOMPARE(panel.cache.GetCommandValue(quint8(command)),
                     design.GetCommandValue(quint8(command)));
        QCOMPARE(panel.model.EditedParameter, 0);
        QCOMPARE(panel.model.Display(0).Value, 1000000);
        QCOMPARE(panel.model.Display(1).Value, -600);
        QVERIFY(panel.model.LedOn(1) && !panel.model.LedOn(Filter));
        QCOMPARE(panel.model.LastKnobPosition[0], 7);
    }

    // *SAV and *RCL keep the cache in the INI file as the menu's memories; a recall stores
    // every recalled value pending and shows the panel from it.
    void memoriesRoundTrip() {
        QTemporaryDir dir;
        TRemotePanel panel;
        panel.instrument.IniPath = dir.filePath(QStringLiteral("veltrane.ini"));
        panel.instrument.Setup.Description = QStringLiteral("Bench");
        panel.session.Send("FREQ 1234;OUTP2:MODE SINE;*SAV 2;:FREQ 5;:OUTP2:MODE OFF");
        panel.Acknowledge();
        panel.session.Send("*RCL 2");
        QCOMPARE(panel.session.ErrorCodes(), QList<int>());
        QCOMPARE(panel.session.Send("FREQ?;OUTP2:MODE?"), QByteArray("1234;SINE"));
        QCOMPARE(panel.Pending().size(), 15);
        QCOMPARE(panel.cache.GetCommandValue(1), 1234);
        QCOMPARE(panel.model.Display(0).Value, 1234);
        const TIniFile ini(panel.instrument.IniPath);
        QCOMPARE(ini.ReadString(MemorySection(2), QStringLiteral("SectionName"), QString()),
                 QStringLiteral("Bench"));
    }

    // A memory never remembered changes nothing; a record that breaks the panel's rules is
    // told as the rule's message.
    void recallFailures() {
        QTemporaryDir dir;
        TRemotePanel panel;
        panel.instrument.IniPath = dir.filePath(QStringLiteral("veltrane.ini"));
        {
            TIniFile ini(panel.instrument.IniPath);
            ini.WriteInteger(MemorySection(1), QStringLiteral("P13"), 7);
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
        TRemotePanel panel;
        QCOMPARE(panel.session.Send("*OPC?"), QByteArray("1"));
        QCOMPARE(panel.session.Send("FREQ 5;*OPC?"), QByteArray("1"));
        QCOMPARE(panel.session.ErrorCodes(), QList<int>{-300});
    }
};

VELTRANE_TEST(TestModelInstrument)
#include "tst_ModelInstrument.moc"
