/*
 * Tests value entry in three layers. First, TPanelModel's step, knob and arrow logic runs directly
 * against a RegisterCache. Second, the keypad, the keyboard, the knobs and the arrow pads run
 * through the fixture's window, whose next Tick sends what was stored. Third, memories are
 * remembered and recalled through the "Data properties" dialog and the ini file at panel.iniPath.
 * Each test builds its own PanelUnderTest. Any test that opens the modal dialog must queue its
 * answer with AnswerDataForm before triggering the action, or the dialog would wait for a user.
 */
#include "controls/Knob.h"
#include "controls/LcdDisplay.h"
#include "controls/arrowkey.h"
#include "link/RegisterCache.h"
#include "panel/Dataprops.h"
#include "platform/DateTimeText.h"
#include "tests/common/TestRegistry.h"
#include "tests/panel/PanelFixture.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// The model with a value on the edited display and a cursor, as the user left them.
struct EditedValue {
    // The model and the cache are paired the way the panel pairs them: the model's adjust and knob
    // calls store settings into this cache as pending commands.
    TPanelModel model;
    RegisterCache cache;
    // The parameter is selected first so that ActiveDisplay names its display. The value and
    // cursor are then written straight onto that display with no clamping, which lets rows plant
    // values beyond Max or near the ends of the 64-bit range.
    EditedValue(int parameter, qint64 value, int cursor) {
        model.SelectParameter(parameter);
        model.Display(model.ActiveDisplay()).Value = value;
        model.Display(model.ActiveDisplay()).NeededDigits = cursor;
    }
    // Reads the display, not the Parameters table; adjustValue checks both, because AdjustValue
    // must update each of them.
    qint64 Shown() const { return model.Display(model.ActiveDisplay()).Value; }
};

// Keypad keys by what they say on them.
QToolButton *Key(PanelUnderTest &panel, const QString &text) {
    // Takes the first QToolButton whose text matches exactly, so keys are named as they are
    // labelled, for example "±" or "DEL".
    for (QToolButton *key : panel.Main().findChildren<QToolButton *>())
        if (key->text() == text)
            return key;
    // qFatal ends the whole test run rather than failing one test, and nothing after it returns a
    // key.
    qFatal("no key %s", qPrintable(text));
}

// QVERIFY2 returns only from this helper, so on a disabled key the remaining keys are skipped
// while the calling test still runs to its end, marked failed.
void Press(PanelUnderTest &panel, const QStringList &keys) {
    for (const QString &key : keys) {
        QVERIFY2(Key(panel, key)->isEnabled(), qPrintable(key));
        QTest::mouseClick(Key(panel, key), Qt::LeftButton);
    }
}

// The left display is LcdDisplay1 and the right one is LcdDisplay2.
TLcdDisplay *Left(PanelUnderTest &panel) {
    return panel.Control<TLcdDisplay>("LcdDisplay1");
}

TLcdDisplay *Right(PanelUnderTest &panel) {
    return panel.Control<TLcdDisplay>("LcdDisplay2");
}

// Answers the next "Data properties" dialog: edits it, then OK or Cancel.
void AnswerDataForm(PanelUnderTest &panel, const std::function<void(TDataForm &)> &edit,
                    bool ok = true) {
    // The zero-delay timer runs once the modal dialog's own event loop is spinning, which is after
    // the triggered action has opened it. The lambda holds panel by reference, so the panel must
    // outlive the dialog.
    QTimer::singleShot(0, &panel.Main(), [&panel, edit, ok] {
        TDataForm &form = panel.program->DataForm();
        edit(form);
        // Accepting or rejecting ends the dialog's exec, so the triggering call returns and the
        // test goes on.
        ok ? form.accept() : form.reject();
    });
}

// Menu actions are named by a letter plus a submenu number, so 'A', 1 looks up "A1". In these
// tests submenu 1 remembers through the dialog and submenu 2 recalls.
QAction *Item(PanelUnderTest &panel, char letter, int submenu) {
    return panel.Control<QAction>(QString(QChar(letter)) + QString::number(submenu));
}

} // namespace

class TestValueEntry : public QObject {
    Q_OBJECT

private slots:
    void adjustValue_data() {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("delta");
        QTest::addColumn<qint64>("result");
        // 119999500 + 1000 = 120000500, above Max, so the result comes back as 120000000.
        QTest::newRow("clamped to Max") << 0 << qint64(119999500) << 4 << 1 << qint64(120000000);
        QTest::newRow("down a kHz") << 0 << qint64(1500) << 4 << -1 << qint64(500);
        // 500 - 1000 = -500 falls below Min, which is 1 for parameter 0.
        QTest::newRow("clamped to Min") << 0 << qint64(500) << 4 << -1 << qint64(1);
        QTest::newRow("level I tenths") << 6 << qint64(-600) << 2 << -1 << qint64(-610);
        // Even a zero step stores the value and marks the command pending, as the cache checks
        // below require.
        QTest::newRow("no step re-stores") << 6 << qint64(-600) << 2 << 0 << qint64(-600);
        QTest::newRow("cursor 1") << 5 << qint64(1000) << 1 << 7 << qint64(1007);
        // With a zero delta the planted 200000000 is still clamped to Max.
        QTest::newRow("far beyond Max") << 0 << qint64(200000000) << 8 << 0 << qint64(120000000);
        // A typed, never clamped value near the end of the 64-bit range saturates, then clamps.
        QTest::newRow("saturates") << 0 << qint64(INT64_MAX - 5) << 8 << 1000 << qint64(120000000);
        // Parameter 2's Min is -1800, the same value keypadEnter stores for phase -180.0.
        QTest::newRow("saturates low") << 2 << qint64(INT64_MIN + 5) << 8 << -1000 << qint64(-1800);
    }
    void adjustValue() {
        QFETCH(int, parameter);
        QFETCH(qint64, value);
        QFETCH(int, cursor);
        QFETCH(int, delta);
        QFETCH(qint64, result);
        EditedValue edited(parameter, value, cursor);
        edited.model.AdjustValue(edited.cache, delta, cursor);
        QCOMPARE(edited.Shown(), result);
        QCOMPARE(edited.model.Parameters[parameter].Value, result);
        // SettingCommand's result is dereferenced unchecked, so every parameter used in these rows
        // must have a setting command.
        const quint8 command = *SettingCommand(parameter);
        QVERIFY(edited.cache.IsCommandPending(command));
        // The cache keeps 32 bits, and after clamping every result here fits.
        QCOMPARE(edited.cache.GetCommandValue(command), qint32(result));
    }

    // A knob acts only for its display. Steps taken while the other display is edited change
    // nothing, then or later: the first step afterwards is one step.
    void knobStepsWhileTheOtherDisplayIsEdited() {
        // Parameter 6 is edited on the right display, so knob 0, the left one, has nothing to
        // edit.
        EditedValue edited(6, -600, 2);
        // The knob's display is not being edited, so nothing is stored and false is returned.
        // Position 720 is still recorded as the last one, which spends the turn.
        QVERIFY(!edited.model.KnobChange(edited.cache, 0, 720));
        QCOMPARE(edited.model.Parameters[0].Value, 1000000);
        QVERIFY(!edited.cache.IsCommandValid(1));
        edited.model.SelectParameter(0);
        // Only the difference from the recorded 720 counts: one step, which is 1000 at this
        // display's cursor.
        QVERIFY(edited.model.KnobChange(edited.cache, 0, 721));
        QCOMPARE(edited.model.Parameters[0].Value, 1000000 + 1000);
        // Home on the knob: back to 0, a step of minus the last position.
        QVERIFY(edited.model.KnobChange(edited.cache, 0, 0));
        // The difference is 0 - 721 = -721 steps of 1000, giving 1001000 - 721000 = 280000.
        QCOMPARE(edited.model.Parameters[0].Value, 1001000 - 721000);
        // The 32-bit difference across the wrap of the position.
        edited.model.LastKnobPosition[0] = INT32_MAX;
        // INT32_MIN - INT32_MAX wraps to +1 in 32-bit arithmetic, so one step gives 280000 + 1000
        // = 281000.
        QVERIFY(edited.model.KnobChange(edited.cache, 0, INT32_MIN));
        QCOMPARE(edited.model.Parameters[0].Value, 281000);
    }

    // Left raises the cursor, stopping at 8 on the left display and at 4 on the right one. Right
    // lowers it down to 1. Up and down leave the cursor where it is and return a step of +1 or -1.
    void arrowPads_data() {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<int>("newCursor");
        QTest::addColumn<int>("step");
        QTest::newRow("left") << 0 << 4 << int(abLeft) << 5 << 0;
        QTest::newRow("left at 8 on the left display") << 0 << 8 << int(abLeft) << 8 << 0;
        QTest::newRow("left at 4 on the right display") << 6 << 4 << int(abLeft) << 4 << 0;
        QTest::newRow("right") << 6 << 2 << int(abRight) << 1 << 0;
        QTest::newRow("right at 1") << 0 << 1 << int(abRight) << 1 << 0;
        QTest::newRow("up") << 0 << 4 << int(abTop) << 4 << 1;
        QTest::newRow("down") << 6 << 2 << int(abBottom) << 2 << -1;
    }
    void arrowPads() {
        QFETCH(int, parameter);
        QFETCH(int, cursor);
        QFETCH(int, arrow);
        QFETCH(int, newCursor);
        QFETCH(int, step);
        EditedValue edited(parameter, 100, cursor);
        const int pad = TPanelModel::DisplayOf(parameter);
        // The other display's pad returns no step. Because the cursor is checked after both calls,
        // the test also shows that pad did not move this display's cursor.
        QCOMPARE(edited.model.ArrowKeyChange(1 - pad, TArrowButton(arrow)), 0);
        QCOMPARE(edited.model.ArrowKeyChange(pad, TArrowButton(arrow)), step);
        QCOMPARE(edited.model.Display(pad).NeededDigits, newCursor);
    }

    // "±" flips the sign, and digits typed after it keep that sign. DEL drops the last digit, so
    // -53 becomes -5 and then 0. "kHz" multiplies by 1000, so 15 becomes 15000. Of nineteen
    // presses only eighteen nines land, so the display holds at most eighteen digits.
    void keypad_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<qint64>("shown");
        QTest::newRow("digits") << QStringList{"1", "5"} << qint64(15);
        QTest::newRow("sign stays") << QStringList{"5", "±", "3"} << qint64(-53);
        QTest::newRow("delete toward zero") << QStringList{"5", "±", "3", "DEL"} << qint64(-5);
        QTest::newRow("delete to zero") << QStringList{"5", "±", "3", "DEL", "DEL"} << qint64(0);
        QTest::newRow("minus zero") << QStringList{"±"} << qint64(0);
        QTest::newRow("kHz") << QStringList{"1", "5", "kHz"} << qint64(15000);
        QTest::newRow("19 nines") << QStringList(19, "9") << qint64(999999999999999999);
        QTest::newRow("negative 19 nines")
            << (QStringList{"9", "±"} + QStringList(18, "9")) << qint64(-999999999999999999);
    }
    void keypad() {
        QFETCH(QStringList, keys);
        QFETCH(qint64, shown);
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        // NUM enters keypad mode, and Press first checks that the key is enabled.
        Press(panel, {"NUM"});
        Press(panel, keys);
        QCOMPARE(Left(panel)->Value(), shown);
        // While typing, the cursor is shown at the last digit.
        QCOMPARE(Left(panel)->NeededDigits(), 1);
        // Typing stores nothing: the cache holds the value sent before keypad mode.
        QVERIFY(!panel.Connection().IsCommandPending(1));
        QCOMPARE(panel.Connection().GetCommandValue(1), 1000000);
    }

    // The parameter index is the button minus 11 (11 → 0, 13 → 2, 17 → 6). Nine nines, 999999999,
    // clamp to Max 120000000, and a typed 0 clamps to Min 1.
    void keypadEnter_data() {
        QTest::addColumn<int>("parameterButton");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<qint32>("stored");
        QTest::newRow("phase -180.0") << 13 << QStringList{"1", "8", "0", "0", "±", "="} << -1800;
        QTest::newRow("clamped to Max")
            << 11 << QStringList(9, "9") + QStringList{"="} << 120000000;
        QTest::newRow("zero clamped to Min") << 11 << QStringList{"0", "="} << 1;
        QTest::newRow("level I in tenths") << 17 << QStringList{"1", "5", "="} << 15;
    }
    // "=" clamps, stores and leaves keypad mode; the next tick sends the value.
    void keypadEnter() {
        QFETCH(int, parameterButton);
        QFETCH(QStringList, keys);
        QFETCH(qint32, stored);
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        panel.Click(4);  // phase modulation
        panel.Click(22); // output I on: "Level I" enabled
        panel.Click(parameterButton);
        Press(panel, {"NUM"});
        // In keypad mode both displays' knobs and arrow pads are disabled, not only the edited
        // display's.
        QVERIFY(!panel.Control<TKnob>("Knob1")->isEnabled());
        QVERIFY(!panel.Control<TArrowKey>("ArrowKey2")->isEnabled());
        Press(panel, keys);
        // After "=", the knob is enabled again and the keypad's ESC and digit keys are disabled.
        QVERIFY(panel.Control<TKnob>("Knob1")->isEnabled());
        QVERIFY(!Key(panel, "ESC")->isEnabled());
        QVERIFY(!Key(panel, "5")->isEnabled());
        const quint8 command = *SettingCommand(parameterButton - 11);
        // "=" stores the value in the cache at once; the frame goes out only on the next Tick.
        QCOMPARE(panel.Connection().GetCommandValue(command), stored);
        panel.port.port.ClearLog();
        panel.Tick();
        QCOMPARE(panel.Sent(), Frame(command, stored));
        QCOMPARE(panel.Main().ActiveDisplay()->NeededDigits(), 1);
    }

    // ESC brings back the value and cursor from before; nothing is stored or sent.
    void keypadEscape() {
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        // Before NUM the left display stood at 1000000 with its cursor at 4, and ESC brings both
        // back.
        Press(panel, {"NUM", "7", "7", "ESC"});
        QCOMPARE(Left(panel)->Value(), 1000000);
        QCOMPARE(Left(panel)->NeededDigits(), 4);
        QVERIFY(!panel.Connection().IsCommandPending(1));
        panel.port.port.ClearLog();
        panel.Tick();
        QVERIFY(panel.Sent().isEmpty());
    }

    // Typed digits go with the parameter left; keypad mode stays, "=" stores the new one, ESC
    // puts the first one's saved state on the new one's display.
    void switchingParametersWhileTyping() {
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        // Phase modulation is switched on so that Phase 1 can be selected.
        panel.Click(4);
        Press(panel, {"NUM", "9", "9"});
        panel.Click(13); // Phase 1
        // The typed 99 lands in Frequency 1's Parameters entry when the parameter is switched,
        // without "=".
        QCOMPARE(panel.Main().Model().Parameters[0].Value, 99);
        // The table has the typed digits, the cache still the value sent before.
        QVERIFY(!panel.Connection().IsCommandPending(1));
        QCOMPARE(panel.Connection().GetCommandValue(1), 1000000);
        QVERIFY(panel.Main().Model().KeypadMode);
        // The newly edited Phase 1 starts its typing from 0 on the same left display.
        QCOMPARE(Left(panel)->Value(), 0);
        Press(panel, {"4", "5", "="});
        QCOMPARE(panel.Connection().GetCommandValue(5), 45);
        // Typing starts again on Phase 1, and the click then moves to Frequency 1 with keypad mode
        // still on, so the ESC that follows restores the state saved from Phase 1.
        Press(panel, {"NUM", "3"});
        panel.Click(11);
        Press(panel, {"ESC"});
        QCOMPARE(Left(panel)->Value(), 45);
        QCOMPARE(Left(panel)->NeededDigits(), 2); // Phase 1's cursor, where the 45 was typed
    }

    // Typed keys reach the panel only while no knob or pad has the focus.
    void keyboard() {
        // The window must be shown and active so that typed keys reach it through focus.
        PanelUnderTest panel(false);
        panel.Start();
        TMainForm &main = panel.Main();
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        auto *knob = panel.Control<TKnob>("Knob1");
        knob->setFocus();
        // Keys typed to a focused knob do not reach the panel's keypad, so neither keypad mode nor
        // the value changes.
        QTest::keyClicks(knob, "42");
        QVERIFY(!main.Model().KeypadMode);
        QCOMPARE(Left(panel)->Value(), 1000000);
        main.setFocus();
        // These keys enter keypad mode, and the letter adds no digit, so 42 is shown.
        QTest::keyClicks(&main, "a42");
        QVERIFY(main.Model().KeypadMode);
        QCOMPARE(Left(panel)->Value(), 42);
        // '-' flips 42 to -42, and Backspace drops the last digit, leaving -4.
        QTest::keyClick(&main, '-');
        QTest::keyClick(&main, Qt::Key_Backspace);
        QCOMPARE(Left(panel)->Value(), -4);
        QTest::keyClick(&main, Qt::Key_Escape);
        QVERIFY(!main.Model().KeypadMode);
        QCOMPARE(Left(panel)->Value(), 1000000);
        // Return acts as "=": 123 is stored in the cache for command 1.
        QTest::keyClicks(&main, "123");
        QTest::keyClick(&main, Qt::Key_Return);
        QCOMPARE(panel.Connection().GetCommandValue(1), 123);
        main.close();
    }

    // A turn of the knob reaches the generator with the next tick, exactly framed; the arrow
    // pad's up arrow is a knob step.
    void knobAndArrowPadReachTheGenerator() {
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        panel.port.port.ClearLog();
        // From position 0 that is three knob steps of 1000 at cursor 4: 1000000 + 3000.
        panel.Control<TKnob>("Knob1")->SetPosition(3);
        QCOMPARE(Left(panel)->Value(), 1003000);
        panel.Tick();
        QCOMPARE(panel.Sent(), Frame(1, 1003000));
        auto *pad = panel.Control<TArrowKey>("ArrowKey1");
        // Left moves the cursor from 4 to 5, so up is a step of 10000: 1003000 + 10000 = 1013000.
        // The knob's position also moves from 3 to 4, so a press of the pad counts as a knob step.
        pad->SetButton(abLeft);
        pad->SetButton(abNone);
        pad->SetButton(abTop);
        QCOMPARE(Left(panel)->Value(), 1013000);
        QCOMPARE(panel.Control<TKnob>("Knob1")->Position(), 4);
    }

    // Remember A, change values, recall A: everything of A comes back, is sent, and the right
    // display shows "Level I" again.
    void rememberAndRecall() {
        PanelUnderTest panel;
        panel.Start();
        panel.Click(22);
        panel.Click(17);
        panel.Control<TKnob>("Knob2")->SetPosition(5); // Level I -55.0
        // The answer is queued before A1 opens the dialog. A1 then remembers the current setup as
        // memory A, captioned "Bench A", which also appears in both menus and in the title.
        AnswerDataForm(panel, [](TDataForm &form) { form.SetDescription("Bench A"); });
        Item(panel, 'A', 1)->trigger();
        QCOMPARE(Item(panel, 'A', 1)->text(), QString("Bench A"));
        QCOMPARE(Item(panel, 'A', 2)->text(), QString("Bench A"));
        QCOMPARE(panel.Main().windowTitle(), QString("Veltrane (AD985x) - Bench A"));
        // Memory A is kept in section Section0 of the ini file.
        QCOMPARE(TIniFile(panel.iniPath).ReadInteger("Section0", "P3", 0), -550);

        // These clicks and this knob turn change the setup, so the recall has something to undo.
        panel.Click(21);
        panel.Click(5);
        panel.Control<TKnob>("Knob1")->SetPosition(10);
        panel.Tick();
        panel.port.port.ClearLog();
        Item(panel, 'A', 2)->trigger();
        QCOMPARE(panel.Main().Model().CurrentFunction, 0);
        QVERIFY(panel.Btn(22)->LedOn());
        QCOMPARE(Right(panel)->Value(), -550);
        QCOMPARE(Left(panel)->Value(), 1000000);
        QCOMPARE(panel.Main().Model().EditedParameter, 0);
        panel.Tick();
        // Generator reads the register value the generator now holds after the tick; value_or
        // supplies a default when there is none.
        QCOMPARE(panel.Generator(3).value_or(0), 0xFDDA); // -550 in 16 bits
        QCOMPARE(panel.Generator(17).value_or(0), 1);
        QCOMPARE(panel.Generator(15).value_or(-1), 0);
        QCOMPARE(panel.Generator(1).value_or(-1), 1000000);
    }

    void cancelChangesNothing() {
        PanelUnderTest panel(false);
        panel.Start();
        AnswerDataForm(
            panel, [](TDataForm &form) { form.SetDescription("never"); }, false);
        // A rejected dialog remembers nothing: B keeps its unused caption, and Section1, B's
        // section, is never written.
        Item(panel, 'B', 1)->trigger();
        QCOMPARE(Item(panel, 'B', 1)->text(), QString("- not assigned -"));
        QVERIFY(!TIniFile(panel.iniPath).SectionExists("Section1"));
        AnswerDataForm(
            panel, [](TDataForm &form) { form.SetDescription("never"); }, false);
        panel.Control<QAction>("Properties2")->trigger();
        // A rejected Properties dialog leaves the description empty, and the title has no suffix.
        QVERIFY(panel.Instrument().Description().isEmpty());
        QCOMPARE(panel.Main().windowTitle(), QString("Veltrane (AD985x)"));
    }

    // An empty description is a caption of its own, now and after a restart; "- not assigned -"
    // looks unused but recalls; a letter never remembered recalls nothing.
    void descriptionsOfMemories() {
        PanelUnderTest panel;
        panel.Start();
        AnswerDataForm(panel, [](TDataForm &form) { form.SetDescription(""); });
        // An empty description remembers C all the same, with an empty caption, and it adds no
        // suffix to the title.
        Item(panel, 'C', 1)->trigger();
        QCOMPARE(Item(panel, 'C', 2)->text(), QString());
        QCOMPARE(panel.Main().windowTitle(), QString("Veltrane (AD985x)"));
        panel.Click(27);
        AnswerDataForm(panel, [](TDataForm &form) { form.SetDescription("- not assigned -"); });
        Item(panel, 'D', 1)->trigger();
        panel.Click(26);
        // Stop and then Start rebuild the panel from the ini file, so these captions and the
        // recall of D are read back from disk.
        panel.Stop();

        panel.Start();
        QCOMPARE(Item(panel, 'C', 1)->text(), QString());
        QCOMPARE(Item(panel, 'D', 1)->text(), QString("- not assigned -"));
        Item(panel, 'D', 2)->trigger();
        QVERIFY(panel.Btn(27)->LedOn());
        const QString before = panel.Main().windowTitle();
        // J was never remembered, so recalling it leaves the buttons and the title as they were.
        Item(panel, 'J', 2)->trigger();
        QVERIFY(panel.Btn(27)->LedOn());
        QCOMPARE(panel.Main().windowTitle(), before);
    }

    // Properties... edits the setup in use: A keeps its caption, "Main" gets the new one.
    void propertiesLeaveTheMemoryAlone() {
        PanelUnderTest panel;
        panel.Start();
        const QDateTime created(QDate(2006, 3, 1), QTime(12, 45));
        // The creation time set in the dialog while remembering A becomes the instrument's
        // Created.
        AnswerDataForm(panel, [&](TDataForm &form) {
            form.SetDescription("Sweep");
            form.SetCreated(created);
        });
        Item(panel, 'A', 1)->trigger();
        QCOMPARE(panel.Instrument().Created(), created);
        // Properties opens on the setup in use, with its description and creation time already
        // filled in.
        AnswerDataForm(panel, [&](TDataForm &form) {
            QCOMPARE(form.GetDescription(), QString("Sweep"));
            QCOMPARE(form.GetCreated(), created);
            form.SetDescription("Sweep 2");
        });
        panel.Control<QAction>("Properties2")->trigger();
        QCOMPARE(Item(panel, 'A', 1)->text(), QString("Sweep"));
        QCOMPARE(panel.Main().windowTitle(), QString("Veltrane (AD985x) - Sweep 2"));
        // After Stop, the ini file holds the setup in use under Main and memory A under Section0,
        // each with its own caption.
        panel.Stop();
        const TIniFile ini(panel.iniPath);
        QCOMPARE(ini.ReadString("Main", "SectionName", ""), QString("Sweep 2"));
        QCOMPARE(ini.ReadString("Section0", "SectionName", ""), QString("Sweep"));
    }

    // The dialog's two pickers make one date-time: 1 March 2006 12:45 is day 38777 and
    // 0.53125 of a day.
    void dataFormDateAndTime() {
        TDataForm form;
        form.SetCreated(QDateTime(QDate(2006, 3, 1), QTime(12, 45)));
        // The date-time is measured in milliseconds from ZeroDateTime and divided by a day's
        // 86400000 ms.
        const double days = ZeroDateTime().msecsTo(form.GetCreated()) / 86400000.0;
        QCOMPARE(days, 38777.53125);
        form.show();
        // The dialog opens with the focus on the name box.
        QCOMPARE(form.focusWidget(), form.findChild<QLineEdit *>("NameBox"));
        auto *date = form.findChild<QDateEdit *>("DateBox");
        // A single keystroke in the date picker leaves the date as it was set.
        QTest::keyClicks(date, "7");
        QCOMPARE(date->date(), QDate(2006, 3, 1));
    }
};

VELTRANE_TEST(TestValueEntry)
#include "tst_ValueEntry.moc"
