/*
 * Tests the panel model's two-way link with the register cache: StoreAllSettings turns functions,
 * outputs, switches and parameters into command values, and LoadAllSettings rebuilds LEDs, enabled
 * buttons and parameter values from a cache. Store seeds a cache with the full design state and
 * then overrides the six mode and switch slots, so a load always finds every slot it reads valid.
 * RaisedBy turns a thrown ERuleViolation into its message, letting each refusal be compared by
 * text. The refusal tests also check what a stopped load leaves behind.
 */
#include "link/RegisterCache.h"
#include "model/PanelModel.h"
#include "platform/RuleViolation.h"
#include "tests/common/TestRegistry.h"

#include <QTest>

namespace {

using namespace PanelButtons;

// The generator function, outputs and switches as command values, for a cache to load from.
struct StoredPanel {
    // The defaults equal the design-state values, so Store(cache, {}) leaves the design state
    // unchanged; output Q 2 is "off".
    qint32 function = 0, outputI = 0, outputQ = 2, comparator = 0, filter = 0, backlight = 0;
};

// The full store must come first: it makes every slot valid and pending, and the following writes
// then replace only commands 15, 17, 13, 10, 11 and 16.
void Store(RegisterCache &cache, const StoredPanel &panel) {
    TPanelModel().StoreAllSettings(cache);
    cache.StoreCommandValue(15, panel.function);
    cache.StoreCommandValue(17, panel.outputI);
    cache.StoreCommandValue(13, panel.outputQ);
    cache.StoreCommandValue(10, panel.comparator);
    cache.StoreCommandValue(11, panel.filter);
    cache.StoreCommandValue(16, panel.backlight);
}

// Returns an empty string when the call throws nothing; only ERuleViolation is caught, so any
// other exception still fails the test.
QString RaisedBy(const std::function<void()> &call) {
    try {
        call();
    } catch (const ERuleViolation &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

class TestPanelModel : public QObject {
    Q_OBJECT

private slots:
    // The design state reaches the cache exactly as the generator is to start: every slot
    // valid and pending, negative values as their 32-bit pattern, output Q "off" as 2.
    void storeAllSettingsFromDesignState() {
        RegisterCache cache;
        TPanelModel().StoreAllSettings(cache);
        const QList<QPair<int, qint32>> expected = {
            {1, 1000000}, {2, 2000000}, {5, 0},  {6, 0},  {7, 10}, {8, 1000}, {3, -600}, {4, 0},
            {18, 0},      {15, 0},      {10, 0}, {11, 0}, {16, 0}, {17, 0},   {13, 2}};
        // Counting valid slots over the whole cache proves that no command outside the fifteen
        // expected ones was written.
        int valid = 0;
        for (int command = 0; command < RegisterCache::SlotCount; ++command)
            valid += cache.IsCommandValid(quint8(command));
        QCOMPARE(valid, expected.size());
        for (const auto &[command, value] : expected) {
            QVERIFY2(cache.IsCommandPending(quint8(command)), qPrintable(QString::number(command)));
            QCOMPARE(cache.GetCommandValue(quint8(command)), value);
        }
    }

    void storeSettingRefusesIndexesWithoutCommand() {
        // Index 9 lies inside the settings range and 16 just past it, yet both are refused like
        // 255; the cache staying all invalid shows the refusal comes before any store.
        for (int index : {9, 16, 255}) {
            RegisterCache cache;
            QCOMPARE(RaisedBy([&] { TPanelModel::StoreSetting(cache, index, 1); }),
                     QString("Unknown setup parameter"));
            for (int command = 0; command < RegisterCache::SlotCount; ++command)
                QVERIFY(!cache.IsCommandValid(quint8(command)));
        }
    }

    // Output Q, Sine lit, stores 0; the switches store the LED of their "on" button.
    void storeAllSettingsFromSwitches() {
        TPanelModel model;
        model.SelectFunction(3);
        model.SelectOutputI(OutputICosine);
        model.SelectOutputQ(OutputQSine);
        model.SelectComparator(ComparatorOn);
        model.SetLedOn(Filter, true);
        RegisterCache cache;
        model.StoreAllSettings(cache);
        QCOMPARE(cache.GetCommandValue(15), 3);
        QCOMPARE(cache.GetCommandValue(17), 1);
        QCOMPARE(cache.GetCommandValue(13), 0);
        QCOMPARE(cache.GetCommandValue(10), 1);
        QCOMPARE(cache.GetCommandValue(11), 1);
        QCOMPARE(cache.GetCommandValue(16), 0);
    }

    // Character i of "enabled" is Btn11+i, so phase modulation's "101100" enables Btn11, Btn13 and
    // Btn14.
    void functionEnablesParameterButtons_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("enabled"); // Btn11..Btn16, 1 = enabled
        QTest::newRow("single frequency") << 0 << "100000";
        QTest::newRow("phase modulation") << 1 << "101100";
        QTest::newRow("frequency modulation") << 2 << "110000";
        QTest::newRow("FM with sweep") << 3 << "110011";
        QTest::newRow("automatic sweep") << 4 << "110011";
        QTest::newRow("sleep mode") << 5 << "000000";
    }
    // Selecting a function and loading it from the cache must give the same enabled buttons, and
    // exactly the matching function LED lit.
    void functionEnablesParameterButtons() {
        QFETCH(int, function);
        QFETCH(QString, enabled);
        TPanelModel selected;
        selected.SelectFunction(function);
        TPanelModel loaded;
        RegisterCache cache;
        Store(cache, {.function = function});
        loaded.LoadAllSettings(cache);
        for (const TPanelModel *model : {&selected, &loaded}) {
            QString actual;
            for (int i = 0; i < 6; ++i)
                actual += model->Enabled(ParameterButton(i)) ? '1' : '0';
            QCOMPARE(actual, enabled);
            QCOMPARE(model->CurrentFunction, function);
            for (int i = 0; i < FunctionCount; ++i)
                QCOMPARE(model->LedOn(Function[i]), FunctionTags[i] == function);
        }
    }

    void loadShowsOutputs_data() {
        QTest::addColumn<int>("outputI");
        QTest::addColumn<int>("outputQ");
        QTest::addColumn<int>("comparator");
        QTest::addColumn<QString>("leds");    // Btn21..Btn27
        QTest::addColumn<QString>("enabled"); // Btn17..Btn19
        QTest::newRow("all off") << 0 << 2 << 0 << "1010010"
                                 << "000";
        QTest::newRow("cosine, sine, on") << 1 << 0 << 1 << "0101001"
                                          << "110";
        QTest::newRow("any non-zero is on") << 7 << 1 << -1 << "0100101"
                                            << "101";
    }
    void loadShowsOutputs() {
        QFETCH(int, outputI);
        QFETCH(int, outputQ);
        QFETCH(int, comparator);
        QFETCH(QString, leds);
        QFETCH(QString, enabled);
        RegisterCache cache;
        Store(cache, {.outputI = outputI, .outputQ = outputQ, .comparator = comparator});
        TPanelModel model;
        model.LoadAllSettings(cache);
        QString actualLeds, actualEnabled;
        for (int button = 21; button <= 27; ++button)
            actualLeds += model.LedOn(button) ? '1' : '0';
        for (int button = 17; button <= 19; ++button)
            actualEnabled += model.Enabled(button) ? '1' : '0';
        QCOMPARE(actualLeds, leds);
        QCOMPARE(actualEnabled, enabled);
    }

    // Values load unchecked against the ranges, and "Frequency 1" is edited afterwards.
    void loadTakesValuesAndEditsFrequency1() {
        // Frequency 1 at 200000000 is kept as loaded, unchecked against its range, while parameter
        // 7 selected beforehand is replaced by parameter 0 as the edited one.
        RegisterCache cache;
        Store(cache, {});
        cache.StoreCommandValue(1, 200000000);
        cache.StoreCommandValue(3, -650);
        TPanelModel model;
        model.SelectParameter(7);
        model.LoadAllSettings(cache);
        QCOMPARE(model.EditedParameter, 0);
        QCOMPARE(model.Parameters[0].Value, 200000000);
        QCOMPARE(model.Parameters[6].Value, -650);
        QCOMPARE(model.Display(0).Value, 200000000);
        for (int i = 0; i < ParameterCount; ++i)
            QCOMPARE(model.LedOn(ParameterButton(i)), i == 0);
    }

    // A refused output Q leaves what the load did before it: outputs I set, the output Q LEDs
    // all dark, the parameter values and the edited parameter as they were.
    void wrongQModeStopsTheLoad() {
        RegisterCache cache;
        Store(cache, {.function = 1, .outputI = 1, .outputQ = 3});
        cache.StoreCommandValue(1, 5000);
        TPanelModel model;
        model.SelectParameter(6);
        QCOMPARE(RaisedBy([&] { model.LoadAllSettings(cache); }), QString("Wrong Q mode"));
        QCOMPARE(model.CurrentFunction, 1);
        QVERIFY(model.LedOn(OutputICosine));
        QVERIFY(model.Enabled(ParameterButton(6)));
        // None of the Q LEDs may stay lit after the refusal, and the comparator is never reached,
        // so its off LED stays dark as well.
        for (int button : {OutputQOff, OutputQSine, OutputQDcValue, ComparatorOff})
            QVERIFY(!model.LedOn(button));
        QCOMPARE(model.Parameters[0].Value, 1000000);
        QCOMPARE(model.EditedParameter, 6);
    }

    // A function number no function has is refused before it selects anything.
    void unknownFunctionIsRefused() {
        // 0x106 is refused too because its low byte, 6, is no function, while 0x105 below passes
        // as 5.
        for (qint32 function : {6, 255, 0x106}) {
            RegisterCache cache;
            Store(cache, {.function = function});
            TPanelModel model;
            QCOMPARE(RaisedBy([&] { model.LoadAllSettings(cache); }),
                     QString("Wrong function mode"));
            QCOMPARE(model.CurrentFunction, 0);
            QVERIFY(model.LedOn(Function[0]));
        }
        // Only the low byte counts: 0x105 is the sleep mode.
        RegisterCache cache;
        Store(cache, {.function = 0x105});
        TPanelModel model;
        model.LoadAllSettings(cache);
        QCOMPARE(model.CurrentFunction, 5);
    }

    // An empty cache has no valid slot, so the very first read raises the cache's own message and
    // the load goes no further.
    void missingSlotEndsTheLoad() {
        RegisterCache cache;
        TPanelModel model;
        QCOMPARE(RaisedBy([&] { model.LoadAllSettings(cache); }),
                 QString("This command has no initialized data."));
    }

    // A parameter taken off a display and shown again comes back as it was edited.
    void saveAndShowParameterRoundTrip() {
        // Showing parameter 0 in between overwrites display 0, so the -1234 and 3 digits seen
        // afterwards can only come from what SaveParameter stored.
        TPanelModel model;
        model.ShowParameter(2);
        model.Display(0).Value = -1234;
        model.Display(0).NeededDigits = 3;
        model.SaveParameter(2);
        model.ShowParameter(0);
        QCOMPARE(model.Display(0).Value, 1000000);
        model.ShowParameter(2);
        QCOMPARE(model.Display(0).Value, -1234);
        QCOMPARE(model.Display(0).NeededDigits, 3);
        QCOMPARE(model.Display(0).DecimalPoint, 8);
        QCOMPARE(model.Display(0).Symbols, TSymbolSet{syGrad});
        // Parameter 7 appears on display 1, not display 0, and brings its own symbol set.
        model.ShowParameter(7);
        QCOMPARE(model.Display(1).Value, 0);
        QCOMPARE(model.Display(1).Symbols, TSymbolSet{sydBm});
    }
};

VELTRANE_TEST(TestPanelModel)
#include "tst_PanelModel.moc"
