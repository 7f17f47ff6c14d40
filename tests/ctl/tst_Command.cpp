// The grammar of the command line and of scripts, the records a recall sends, and the clock
// options with the clock dialog's checks.

#include "clock/Speedprops.h"
#include "clock/SpinEdit.h"
#include "ctl/ClockCommand.h"
#include "ctl/Command.h"
#include "link/Prefs.h"
#include "model/Instrument.h"
#include "platform/IniFiles.h"
#include "tests/common/Files.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

// Checks how the command module turns script text, command-line words and recall names into steps,
// how clock-flash options are parsed and checked, and how a clock header word is written out as
// lines. Most cases are Qt Test data-driven slots. Each case builds its own IniFixture, so every
// parse reads a fresh INI file in a temporary folder that is removed when the case ends. Parsers
// return TParsed values that test false on refusal and carry the message in Error, which the cases
// match by prefix or substring. The metatype declaration lets TClockSettings be a QTest data
// column.
Q_DECLARE_METATYPE(TClockSettings)

namespace {

// An INI file of the panel's with a few records, in a folder of the test's own.
struct IniFixture {
    // Declared before path because path is built from it, and members are initialised in
    // declaration order.
    QTemporaryDir dir;
    QString path = dir.filePath("veltrane.ini");
    // Kept after writing so recallOfARecord can check that the file on disk is still byte-for-byte
    // this text.
    QByteArray text = "[Connection]\nPort=0\n"
                      "[Main]\nP1=2000000\nP15=3\nSectionName=last\n"
                      "[Section0]\nP1=1500000\nP13=1\nSectionName=bench\n"
                      "[Section3]\nP13=7\n"
                      "[Section4]\nSectionName=described only\n"
                      "[Section5]\nP15=9\n"
                      "[Section6]\nP9=5\nP32=1\nP1=10\n";

    IniFixture() { WriteBytes(path, text); }
};

// Walks every slot from 0 to SlotCount - 1 and collects the pending ones, so the list comes out in
// ascending order and can be compared directly with a row's expected list.
QList<int> PendingCommands(const RegisterCache &cache) {
    QList<int> commands;
    for (int command = 0; command < RegisterCache::SlotCount; ++command)
        if (cache.IsCommandPending(quint8(command)))
            commands << command;
    return commands;
}

} // namespace

class TestCommand : public QObject {
    Q_OBJECT

private slots:
    // Comments and blank lines are skipped; each step keeps its line for the messages.
    void scriptSteps() {
        IniFixture files;
        const TIniFile ini(files.path);
        const QString script = "# frequency response\r\n"
                               "set freq1 1.5MHz\r\n"
                               "\n"
                               "   wait 500ms   # settle\n"
                               "set level-i -12.5 dBm\n"
                               "wait 2s\n"
                               "recall a\n"
                               "clock show";

        const TParsed<std::vector<TStep>> steps = ParseScript(script, ini);

        QVERIFY2(steps, qPrintable(steps.Error));
        QCOMPARE(steps->size(), size_t(6));
        QList<int> lines;
        for (const TStep &step : *steps)
            lines << step.Line;
        QCOMPARE(lines, QList<int>({2, 4, 5, 6, 7, 8}));
        // 1.5MHz is stored in hertz: 1.5 × 1,000,000 = 1500000.
        QCOMPARE(std::get<TSetStep>((*steps)[0].Action).Value, 1500000);
        QCOMPARE(std::get<TWaitStep>((*steps)[1].Action).Milliseconds, 500);
        // The level is stored in tenths of a dB: -12.5 × 10 = -125.
        QCOMPARE(std::get<TSetStep>((*steps)[2].Action).Value, -125);
        // Text keeps the line as written, not the parsed value, so messages can quote it.
        QCOMPARE((*steps)[2].Text, QString("set level-i -12.5 dBm"));
        QCOMPARE(std::get<TWaitStep>((*steps)[3].Action).Milliseconds, 2000);
        // Memory letter A names Section0 of the fixture's INI file.
        QCOMPARE(std::get<TRecallStep>((*steps)[4].Action).Section, QString("Section0"));
        QVERIFY(std::holds_alternative<TClockShowStep>((*steps)[5].Action));
    }

    // The first bad line refuses the whole script, by its number.
    void badLineRefusesTheScript_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("unknown setting") << "set freq1 1MHz\n# fine\nset frq2 2MHz\nset dc 200%"
                                         << "line 3: unknown setting \"frq2\"";
        QTest::newRow("out of range") << "set dc 200%\nset frq2 2MHz"
                                      << "line 1: dc: 200%";
        QTest::newRow("part of a millisecond") << "wait 1.5ms"
                                               << "line 1: wait: \"1.5ms\"";
        QTest::newRow("wait too long") << "wait 2d"
                                       << "line 1: wait: \"2d\" is not in ms";
        // A day is 86400 s, so one second more is refused.
        QTest::newRow("more than a day") << "wait 86401s"
                                         << "line 1: wait: 86401s is out";
        QTest::newRow("script in a script") << "run other.txt"
                                            << "line 1: a script cannot run";
        // The semicolon does not split the line into two commands; the extra words fail set's own
        // argument count.
        QTest::newRow("shell") << "set freq1 1MHz; rm -rf /"
                               << "line 1: set takes";
        QTest::newRow("command number") << "send 9 5"
                                        << "line 1: unknown command \"send\"";
        QTest::newRow("option") << "--port COM2"
                                << "line 1: unknown command \"--port\"";
    }
    void badLineRefusesTheScript() {
        QFETCH(QString, script);
        QFETCH(QString, refusal);
        IniFixture files;
        const TParsed<std::vector<TStep>> steps = ParseScript(script, TIniFile(files.path));
        QVERIFY(!steps);
        QVERIFY2(steps.Error.startsWith(refusal), qPrintable(steps.Error));
    }

    // The command line takes one command, or run with a script.
    void commandLine_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("set") << QStringList{"set", "freq1", "1.5MHz"} << "";
        QTest::newRow("run") << QStringList{"run", "bench.txt"} << "";
        QTest::newRow("nothing") << QStringList{} << "no command given";
        QTest::newRow("unknown option") << QStringList{"--verbose", "set"} << "unknown option";
        QTest::newRow("wait") << QStringList{"wait", "1s"} << "wait belongs in a script";
        QTest::newRow("run twice") << QStringList{"run", "a", "b"} << "run takes one FILE";
        QTest::newRow("set without value") << QStringList{"set", "freq1"} << "set takes";
        QTest::newRow("clock") << QStringList{"clock"} << "clock takes";
        QTest::newRow("clock show more") << QStringList{"clock", "show", "all"} << "clock takes";
        QTest::newRow("no memory K") << QStringList{"recall", "K"} << "the memories are A to J";
        QTest::newRow("unreadable script") << QStringList{"run", "missing.txt"} << "cannot read";
    }
    void commandLine() {
        QFETCH(QStringList, words);
        QFETCH(QString, refusal);
        IniFixture files;
        // Returns a two-line script only for bench.txt and a "cannot read" refusal for any other
        // name, so the "unreadable script" row gets the reader's message back through
        // ParseInvocation.
        const TScriptReader reader = [](const QString &name) {
            if (name == "bench.txt")
                return Parsed(QString("set freq1 1MHz\nwait 1s\n"));
            return TParsed<QString>::Fail("cannot read " + name);
        };

        const TParsed<std::vector<TStep>> steps =
            ParseInvocation(words, TIniFile(files.path), reader);

        if (refusal.isEmpty()) {
            QVERIFY2(steps, qPrintable(steps.Error));
        } else {
            QVERIFY(!steps);
            QVERIFY2(steps.Error.contains(refusal), qPrintable(steps.Error));
        }
    }

    // A recall takes exactly the record's settings, as the panel's recall marks them for
    // sending; a record the panel would refuse, or one without settings, is refused. The file
    // stays as it was.
    void recallOfARecord_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<QString>("refusal");
        // Section0 holds P1 and P13, so exactly commands 1 and 13 are pending. Letters map to
        // sections by position: A is Section0, D is Section3, E is Section4, F is Section5, J is
        // Section9.
        QTest::newRow("memory A") << "A" << QList<int>{1, 13} << "";
        QTest::newRow("letter in any case") << "a" << QList<int>{1, 13} << "";
        // The [Main] record holds P1 and P15, giving commands 1 and 15.
        QTest::newRow("last state") << "Main" << QList<int>{1, 15} << "";
        QTest::newRow("section by name") << "section0" << QList<int>{1, 13} << "";
        // Section6 holds P9, P32 and P1, but only 1 and 9 are expected; P32 is not marked for
        // sending.
        QTest::newRow("link mode not taken") << "Section6" << QList<int>{1, 9} << "";
        QTest::newRow("unknown output Q mode") << "D" << QList<int>{} << "Wrong Q mode";
        QTest::newRow("unknown function") << "F" << QList<int>{} << "Wrong function mode";
        QTest::newRow("description only") << "E" << QList<int>{} << "holds no settings";
        // The fixture has no Section9, so memory J is refused by that section name.
        QTest::newRow("empty memory") << "J" << QList<int>{} << "has no section \"Section9\"";
        // [Connection] exists but holds no settings.
        QTest::newRow("not a record") << "Connection" << QList<int>{} << "holds no settings";
    }
    void recallOfARecord() {
        QFETCH(QString, name);
        QFETCH(QList<int>, commands);
        QFETCH(QString, refusal);
        IniFixture files;

        const TParsed<std::vector<TStep>> steps =
            ParseInvocation({"recall", name}, TIniFile(files.path), {});

        if (refusal.isEmpty()) {
            QVERIFY2(steps, qPrintable(steps.Error));
            // On success, the first step must be a recall whose Record cache holds the marked
            // commands.
            const RegisterCache &record = std::get<TRecallStep>(steps->front().Action).Record;
            QCOMPARE(PendingCommands(record), commands);
        } else {
            QVERIFY(!steps);
            QVERIFY2(steps.Error.contains(refusal), qPrintable(steps.Error));
        }
        // Checked in every row, refused or not: parsing a recall must not rewrite the INI file.
        QCOMPARE(ReadBytes(files.path), files.text);
    }

    // The clock dialog's entries as options, with the dialog's refusals.
    void clockFlashOptions_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<TClockSettings>("settings");
        QTest::addColumn<QString>("refusal");
        // Default settings fill the column in refusal rows, where the values are never compared.
        const TClockSettings none;
        QTest::newRow("reference")
            << "--variant ASQ --crystal 20MHz --pll 15" << TClockSettings{true, 20, 15, true} << "";
        QTest::newRow("any order, with =") << "--pll=bypass --variant=ast --crystal=20"
                                           << TClockSettings{false, 20, 15, false} << "";
        QTest::newRow("full chip name") << "--variant AD9854AST --crystal 20 --pll 10"
                                        << TClockSettings{false, 20, 10, true} << "";
        QTest::newRow("no PLL above 75 MHz")
            << "--variant ASQ --crystal 76 --pll 15" << TClockSettings{true, 76, 15, false} << "";
        QTest::newRow("crystal at the limit") << "--variant ASQ --crystal 300MHz --pll bypass"
                                              << TClockSettings{true, 300, 15, false} << "";
        QTest::newRow("PLL above ASQ")
            << "--variant ASQ --crystal 20 --pll 16" << none << "It can't exceed 300 MHz";
        QTest::newRow("PLL above AST")
            << "--variant AST --crystal 20MHz --pll 15" << none << "It can't exceed 200 MHz";
        QTest::newRow("crystal above AST") << "--variant AST --crystal 250 --pll bypass" << none
                                           << "250 is out of range (5 MHz to 200 MHz)";
        QTest::newRow("crystal too low")
            << "--variant ASQ --crystal 4MHz --pll 15" << none << "out of range";
        QTest::newRow("part of a MHz")
            << "--variant ASQ --crystal 20.5MHz --pll 15" << none << "finer";
        QTest::newRow("multiplier too low")
            << "--variant ASQ --crystal 20 --pll 3" << none << "--pll is a multiplier from 4 to 20";
        QTest::newRow("missing option") << "--variant ASQ --crystal 20" << none << "needs";
        // A repeated option is refused before the missing --crystal is noticed.
        QTest::newRow("twice") << "--variant ASQ --variant AST --pll 4" << none << "twice";
        QTest::newRow("unknown variant")
            << "--variant ASX --crystal 20 --pll 4" << none << "ASQ or AST";
        QTest::newRow("unknown option")
            << "--speed 20 --crystal 20 --pll 4" << none << "unknown option --speed";
        QTest::newRow("no value") << "--variant ASQ --crystal 20 --pll" << none << "needs a value";
    }
    void clockFlashOptions() {
        QFETCH(QString, options);
        QFETCH(TClockSettings, settings);
        QFETCH(QString, refusal);

        // Options are split on single spaces only, so each row's words must be separated by
        // exactly one space.
        const TParsed<TClockSettings> parsed = ParseClockFlash(options.split(' '));

        if (refusal.isEmpty()) {
            QVERIFY2(parsed, qPrintable(parsed.Error));
            QCOMPARE(parsed->AD9854ASQ, settings.AD9854ASQ);
            QCOMPARE(parsed->Crystal, settings.Crystal);
            QCOMPARE(parsed->Multiplier, settings.Multiplier);
            QCOMPARE(parsed->PllInUse, settings.PllInUse);
        } else {
            QVERIFY(!parsed);
            // Every refusal must begin with "clock flash" as well as contain the row's own text.
            QVERIFY2(parsed.Error.startsWith("clock flash") && parsed.Error.contains(refusal),
                     qPrintable(parsed.Error));
        }
    }

    // The ranges the options are held to are the clock dialog's entries, and a bypassed PLL
    // keeps the multiplier the dialog starts with.
    void clockRangesAreTheDialogs() {
        QTemporaryDir dir;
        // The dialog needs an instrument, which is built from this minimal INI file with
        // AutoConnect=0, over an in-memory link port.
        WriteBytes(dir.filePath("veltrane.ini"), "[Connection]\nAutoConnect=0\n");
        MemoryLinkPort port;
        TConnectionOptions options;
        options.Port = &port;
        TInstrument instrument(dir.filePath("veltrane.ini"), options.Port, options.Timeout);
        TSpeedForm dialog(instrument);
        // The dialog's spin edits are found by object name. Both must exist before their ranges
        // are compared with the constants the option parser uses.
        const auto *crystal = dialog.findChild<TSpinEdit *>("QuartzVal");
        const auto *multiplier = dialog.findChild<TSpinEdit *>("PLLVal");
        QVERIFY(crystal && multiplier);
        QCOMPARE(crystal->MinValue(), CrystalMinimum);
        QCOMPARE(crystal->MaxValue(), ChipLimit(true));
        QCOMPARE(multiplier->MinValue(), MultiplierMinimum);
        QCOMPARE(multiplier->MaxValue(), MultiplierMaximum);
        // The value the dialog starts with must equal the multiplier a bypassed PLL keeps, as the
        // bypass rows above expect.
        QCOMPARE(multiplier->Value(), BypassedMultiplier);
    }

    // The header word read back, as the clock dialog takes it apart.
    void headerWordWrittenOut_data() {
        QTest::addColumn<quint32>("header");
        QTest::addColumn<QStringList>("lines");
        // The dds clock is crystal × multiplier (20 × 15 = 300 MHz). Max output is 40% of it: 300
        // × 0.4 = 120, 20 × 0.4 = 8, and 76 × 0.4 = 30.4, shown as 30.
        QTest::newRow("reference")
            << 0x0100144Fu
            << QStringList{"chip: AD9854ASQ",    "crystal: 20 MHz",     "pll: x15",
                           "dds clock: 300 MHz", "max output: 120 MHz", "header: 0100144F"};
        QTest::newRow("bypassed") << 0x0000146Fu
                                  << QStringList{"chip: AD9854AST",   "crystal: 20 MHz",
                                                 "pll: bypassed",     "dds clock: 20 MHz",
                                                 "max output: 8 MHz", "header: 0000146F"};
        QTest::newRow("crystal without PLL")
            << 0x01004C0Fu << QStringList{"chip: AD9854ASQ",
                                          "crystal: 76 MHz",
                                          "pll: not used above a 75 MHz crystal",
                                          "dds clock: 76 MHz",
                                          "max output: 30 MHz",
                                          "header: 01004C0F"};
        // An AST with a 300 MHz clock is still written out in full, with a note naming its 200 MHz
        // limit added as the last line.
        QTest::newRow("above the chip")
            << 0x0000144Fu
            << QStringList{"chip: AD9854AST",          "crystal: 20 MHz",     "pll: x15",
                           "dds clock: 300 MHz",       "max output: 120 MHz", "header: 0000144F",
                           "note: " + TooHighNote(200)};
        // An all-ones word yields a single line and no derived values.
        QTest::newRow("erased") << 0xFFFFFFFFu
                                << QStringList{
                                       "header: FFFFFFFF (erased: no clock configuration was "
                                       "flashed)"};
    }
    void headerWordWrittenOut() {
        QFETCH(quint32, header);
        QFETCH(QStringList, lines);
        // The whole list is compared, so line order and count matter.
        QCOMPARE(ClockHeaderLines(header), lines);
    }
};

VELTRANE_TEST(TestCommand)

#include "tst_Command.moc"
