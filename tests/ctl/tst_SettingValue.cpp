// Settings by name and their values as people write them: units, resolutions and the ranges of
// the panel's parameter table.

#include "ctl/SettingValue.h"
#include "model/ParameterTable.h"
#include "tests/common/TestRegistry.h"

#include <QSet>
#include <QTest>

// Checks ParseSettingValue against settings found by name with FindSetting, and the named list
// itself against SettingCommand. Each row of valueOfASetting_data gives a setting, the text a
// person types, and either the command value expected or a phrase the refusal must contain.
// rangeInTheRefusal compares whole refusal lines, including the range shown in the panel's unit.
// everySettingOfThePanelIsNamed checks that names and command indices pair one to one.
class TestSettingValue : public QObject {
    Q_OBJECT

private slots:
    // A value is the command value the panel would store; a refusal names the setting and why.
    void valueOfASetting_data() {
        // The row's setting name, found again through FindSetting in the test.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Kept as qint64 while the parser returns qint32, so the test widens the parsed value
        // before comparing.
        QTest::addColumn<qint64>("value");
        // Empty means the text must be accepted; otherwise the parse must fail and its error must
        // contain this phrase.
        QTest::addColumn<QString>("refusal");

        // A prefix scales the number: 1.5 × 1 000 000 = 1500000 Hz.
        QTest::newRow("MHz") << "freq1"
                             << "1.5MHz" << 1500000ll << "";
        // A prefix with no unit after it still counts as Hz, and k works in either case.
        QTest::newRow("kilo alone") << "freq2"
                                    << "250k" << 250000ll << "";
        QTest::newRow("capital kilo") << "freq2"
                                      << "250K" << 250000ll << "";
        QTest::newRow("plain hertz") << "freq1"
                                     << "1000" << 1000ll << "";
        // The unit's letters are matched in any case, unlike the M/m prefixes below.
        QTest::newRow("unit in any case") << "freq1"
                                          << "1hz" << 1ll << "";
        QTest::newRow("top of the range") << "freq1"
                                          << "120MHz" << 120000000ll << "";
        // 0.001 × 1000 = 1 Hz, the smallest accepted frequency.
        QTest::newRow("fraction of a kilo") << "freq1"
                                            << "0.001kHz" << 1ll << "";
        // One hertz past the 120 MHz top.
        QTest::newRow("above the range") << "freq1"
                                         << "120000001" << 0ll << "out of range";
        QTest::newRow("below the range") << "freq1"
                                         << "0Hz" << 0ll << "out of range";
        // Lower-case m is milli: 1.5 mHz = 0.0015 Hz. That is a fraction of the 1 Hz step, so the
        // refusal is the step one, not the range one.
        QTest::newRow("milli, not mega") << "freq1"
                                         << "1.5mHz" << 0ll << "finer than the step";
        // A value too large even for 64 bits is refused as out of range, not as a bad number.
        QTest::newRow("beyond 64 bits") << "freq1"
                                        << "99999999999999999999999GHz" << 0ll << "out of range";
        QTest::newRow("other unit") << "freq1"
                                    << "5dBm" << 0ll << "is not in Hz";
        QTest::newRow("no number") << "freq1"
                                   << "fast" << 0ll << "is not a number";
        QTest::newRow("empty") << "freq1"
                               << "" << 0ll << "is not a number";
        // A second point brings the unit refusal, not the number one.
        QTest::newRow("two points") << "freq1"
                                    << "1.2.3" << 0ll << "is not in Hz";

        // Phase counts tenths of a degree: 90 → 900, -45.5 → -455.
        QTest::newRow("degrees") << "phase1"
                                 << "90deg" << 900ll << "";
        QTest::newRow("plain degrees") << "phase2"
                                       << "-45.5" << -455ll << "";
        QTest::newRow("degree sign") << "phase1"
                                     << "-180\u00B0" << -1800ll << "";
        // -180 is accepted, but 180.1 goes past the top.
        QTest::newRow("past half a turn") << "phase1"
                                          << "180.1deg" << 0ll << "out of range";
        // 90.05 would be 900.5 tenths, which is finer than one step.
        QTest::newRow("hundredth of a degree") << "phase1"
                                               << "90.05deg" << 0ll << "finer";

        // sweep-res counts tenths of a microsecond: 2.5 us → 25, 1 ms = 1000 us → 10000, 100 ns =
        // 0.1 us → 1.
        QTest::newRow("microseconds") << "sweep-res"
                                      << "2.5us" << 25ll << "";
        QTest::newRow("micro sign") << "sweep-res"
                                    << "2.5\u00B5s" << 25ll << "";
        QTest::newRow("Greek mu") << "sweep-res"
                                  << "2.5\u03BCs" << 25ll << "";
        QTest::newRow("milliseconds") << "sweep-res"
                                      << "1ms" << 10000ll << "";
        QTest::newRow("nanoseconds") << "sweep-res"
                                     << "100ns" << 1ll << "";
        // With no unit the number is in microseconds: 3000.0 → 30000.
        QTest::newRow("plain microseconds") << "sweep-res"
                                            << "3000.0" << 30000ll << "";
        // 3.00001 ms = 3000.01 us, which is finer than 0.1 us.
        QTest::newRow("too fine a time") << "sweep-res"
                                         << "3.00001ms" << 0ll << "finer";
        // 4 ms = 4000 us, past the 3000 us top.
        QTest::newRow("too long a time") << "sweep-res"
                                         << "4ms" << 0ll << "out of range";
        QTest::newRow("negative time") << "sweep-res"
                                       << "-1us" << 0ll << "out of range";
        QTest::newRow("sweep step") << "sweep-step"
                                    << "100k" << 100000ll << "";
        // 100.001k = 100001 Hz is a whole number of hertz, so it is refused for range, not for
        // step.
        QTest::newRow("sweep step too large") << "sweep-step"
                                              << "100.001k" << 0ll << "out of range";

        // Levels count tenths of a dBm: -12.5 → -125, plain 15 → 150.
        QTest::newRow("level") << "level-i"
                               << "-12.5dBm" << -125ll << "";
        QTest::newRow("plain level") << "level-i"
                                     << "15" << 150ll << "";
        QTest::newRow("level too low") << "level-i"
                                       << "-70dBm" << 0ll << "out of range";
        QTest::newRow("level too fine") << "level-i"
                                        << "-12.55dBm" << 0ll << "finer";
        // dBm takes no prefix.
        QTest::newRow("no prefix on dBm") << "level-i"
                                          << "-1kdBm" << 0ll << "is not in dBm";
        // level-q accepts -4.9 but refuses -5, so its lower limit is not level-i's -69.9.
        QTest::newRow("level Q") << "level-q"
                                 << "-4.9dBm" << -49ll << "";
        QTest::newRow("level Q too low") << "level-q"
                                         << "-5" << 0ll << "out of range";
        // Duty counts tenths of a percent: 12.5% → 125, 100% → 1000.
        QTest::newRow("percent") << "dc"
                                 << "12.5%" << 125ll << "";
        QTest::newRow("full") << "dc"
                              << "100%" << 1000ll << "";
        QTest::newRow("over full") << "dc"
                                   << "100.1%" << 0ll << "out of range";

        // Choices are given by word in any case, or by their number as is.
        QTest::newRow("function by word") << "function"
                                          << "sweep" << 4ll << "";
        QTest::newRow("word in any case") << "function"
                                          << "SLEEP" << 5ll << "";
        QTest::newRow("function by number") << "function"
                                            << "3" << 3ll << "";
        // 6 is refused with the list of allowed words.
        QTest::newRow("no seventh function") << "function"
                                             << "6" << 0ll << "none of";
        QTest::newRow("output Q sine") << "out-q"
                                       << "sine" << 0ll << "";
        QTest::newRow("output Q dc") << "out-q"
                                     << "dc" << 1ll << "";
        QTest::newRow("output Q off") << "out-q"
                                      << "off" << 2ll << "";
        // The refusal lists out-q's three words; cosine is allowed only on out-i.
        QTest::newRow("no cosine on Q") << "out-q"
                                        << "cosine" << 0ll << "none of sine, dc, off";
        QTest::newRow("output I") << "out-i"
                                  << "cosine" << 1ll << "";
        QTest::newRow("comparator") << "comparator"
                                    << "on" << 1ll << "";
        QTest::newRow("filter") << "filter"
                                << "off" << 0ll << "";
        QTest::newRow("backlight by number") << "backlight"
                                             << "1" << 1ll << "";
        // Two-state settings accept 0 and 1 only, and the refusal names both words.
        QTest::newRow("no third state") << "backlight"
                                        << "2" << 0ll << "none of on, off";
    }
    // Looks up the row's setting, parses the text, and then checks either the value or the
    // refusal.
    void valueOfASetting() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QFETCH(QString, refusal);
        const TNamedSetting *setting = FindSetting(name);
        // Every name in the table must be one FindSetting knows.
        QVERIFY(setting);

        const TParsed<qint32> parsed = ParseSettingValue(*setting, text);

        if (refusal.isEmpty()) {
            // A TParsed tests true on success. On failure its Error is printed so the test log
            // shows why.
            QVERIFY2(parsed, qPrintable(parsed.Error));
            QCOMPARE(qint64(*parsed), value);
        } else {
            QVERIFY(!parsed);
            // A refusal always starts with "name: ", so the user sees which setting was refused.
            QVERIFY2(parsed.Error.startsWith(name + ": ") && parsed.Error.contains(refusal),
                     qPrintable(parsed.Error));
        }
    }

    // The range a refusal gives is the parameter table's, in the unit the panel shows.
    void rangeInTheRefusal_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        // The text is echoed as typed ("200MHz"). The range is shown in the display unit, not as
        // raw command values.
        QTest::newRow("frequency") << "freq1"
                                   << "200MHz"
                                   << "freq1: 200MHz is out of range (1 Hz to 120 MHz)";
        QTest::newRow("level") << "level-i"
                               << "16"
                               << "level-i: 16 is out of range (-69.9 dBm to 15.0 dBm)";
        // The time range is printed in microseconds with one decimal, though the stored value
        // counts tenths.
        QTest::newRow("time") << "sweep-res"
                              << "1s"
                              << "sweep-res: 1s is out of range (0.0 us to 3000.0 us)";
    }
    void rangeInTheRefusal() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        // Dereferences the lookup directly, which is fine only because every name here appears in
        // the table above.
        QCOMPARE(ParseSettingValue(*FindSetting(name), text).Error, refusal);
    }

    // Every setting of the panel's map has exactly one name, and no name stands for anything else.
    void everySettingOfThePanelIsNamed() {
        QSet<int> named;
        QSet<QString> names;
        for (const TNamedSetting &setting : NamedSettings()) {
            // Each named setting must map to a command. Its name is printed if it does not.
            QVERIFY2(SettingCommand(setting.Index), qPrintable(setting.Name));
            // Neither an index nor a name may appear twice in NamedSettings.
            QVERIFY(!named.contains(setting.Index));
            QVERIFY(!names.contains(setting.Name));
            named.insert(setting.Index);
            names.insert(setting.Name);
        }
        // For every index 0–255, a command exists exactly when some setting is named for it, so no
        // command is left without a name.
        for (int index = 0; index < 256; ++index)
            QCOMPARE(named.contains(index), SettingCommand(index).has_value());
        // An unknown name gives a null pointer.
        QVERIFY(!FindSetting("P9"));
        // Lookup ignores case and yields the same entry, not merely an equal one.
        QCOMPARE(FindSetting("FREQ1"), FindSetting("freq1"));
    }
};

VELTRANE_TEST(TestSettingValue)

#include "tst_SettingValue.moc"
