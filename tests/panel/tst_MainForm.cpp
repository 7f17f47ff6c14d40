/*
 * Drives the whole panel program through PanelUnderTest against the in-memory generator. It covers
 * layout and menus, the first run from the design state, restoring settings after a restart, the
 * button handlers and the frames they send, retries while the link is down or silent, cursor
 * blinking and the menu dialogs. Start stops the window's timer, so each test gives its ticks with
 * Tick or Timer1Timer. ReplyFilter on the port drops answers or holds them back, and ClearLog
 * leaves only the frames of the step under test in Sent. Frames are compared as exact byte
 * sequences, so their order matters.
 */
#include "controls/Knob.h"
#include "controls/LcdDisplay.h"
#include "controls/arrowkey.h"
#include "panel/Application.h"
#include "platform/MessageBox.h"
#include "tests/common/TestRegistry.h"
#include "tests/panel/PanelFixture.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSemaphore>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace PanelButtons;

// One character per button in the order given, '1' when lit. For example, "100000" for Btn1 to
// Btn6 means only Btn1 is lit.
QString Leds(PanelUnderTest &panel, std::initializer_list<int> buttons) {
    QString text;
    for (int number : buttons)
        text += panel.Btn(number)->LedOn() ? '1' : '0';
    return text;
}

// Same form as Leds, '1' for each enabled button.
QString EnabledStates(PanelUnderTest &panel, std::initializer_list<int> buttons) {
    QString text;
    for (int number : buttons)
        text += panel.Btn(number)->isEnabled() ? '1' : '0';
    return text;
}

// Separators appear as "-", so a menu's whole layout compares as one list.
QStringList MenuTexts(QMenu *menu) {
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    // One data row per control, giving its expected geometry within the client area.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        const QList<QPair<QString, QRect>> controls = {
            {"LcdDisplay1", {8, 8, 345, 65}},
            {"LcdDisplay2", {496, 8, 209, 65}},
            {"Btn41", {360, 16, 129, 49}},
            {"Btn11", {8, 96, 89, 25}},
            {"Btn12", {8, 121, 89, 25}},
            {"Btn13", {8, 148, 89, 25}},
            {"Btn14", {8, 173, 89, 25}},
            {"Btn15", {8, 198, 89, 25}},
            {"Btn16", {8, 223, 89, 25}},
            {"ArrowKey1", {112, 112, 81, 81}},
            {"Knob1", {208, 104, 97, 97}},
            {"Btn31", {320, 104, 81, 41}},
            {"Btn32", {320, 152, 81, 41}},
            {"Btn17", {408, 112, 89, 25}},
            {"Btn18", {408, 137, 89, 25}},
            {"Btn19", {408, 164, 89, 25}},
            {"ArrowKey2", {512, 112, 81, 81}},
            {"Knob2", {608, 104, 97, 97}},
            {"Btn1", {8, 256, 80, 43}},
            {"Btn2", {88, 256, 80, 43}},
            {"Btn5", {168, 256, 80, 43}},
            {"Btn4", {8, 304, 80, 43}},
            {"Btn3", {88, 304, 80, 43}},
            {"Btn6", {168, 304, 80, 43}},
            {"Bevel1", {263, 242, 133, 109}},
            {"SpeedButton13", {266, 245, 31, 19}},
            {"SpeedButton14", {298, 245, 31, 19}},
            {"SpeedButton11", {330, 245, 31, 19}},
            {"SpeedButton16", {362, 245, 31, 19}},
            {"SpeedButton8", {266, 266, 31, 19}},
            {"SpeedButton9", {298, 266, 31, 19}},
            {"SpeedButton10", {330, 266, 31, 19}},
            {"SpeedButton17", {362, 266, 31, 19}},
            {"SpeedButton5", {266, 287, 31, 19}},
            {"SpeedButton6", {298, 287, 31, 19}},
            {"SpeedButton7", {330, 287, 31, 19}},
            {"SpeedButton18", {362, 287, 31, 19}},
            {"SpeedButton2", {266, 308, 31, 19}},
            {"SpeedButton3", {298, 308, 31, 19}},
            {"SpeedButton4", {330, 308, 31, 19}},
            {"SpeedButton19", {362, 308, 31, 19}},
            {"SpeedButton15", {266, 329, 47, 19}},
            {"SpeedButton1", {314, 329, 31, 19}},
            {"SpeedButton12", {346, 329, 47, 19}},
            {"Btn21", {408, 256, 89, 25}},
            {"Btn22", {408, 289, 89, 25}},
            {"Btn23", {512, 256, 89, 25}},
            {"Btn24", {512, 289, 89, 25}},
            {"Btn25", {512, 324, 89, 25}},
            {"Btn26", {616, 256, 89, 25}},
            {"Btn27", {616, 289, 89, 25}},
        };
        for (const auto &[name, geometry] : controls)
            QTest::newRow(qPrintable(name)) << name << geometry;
    }
    // Every control sits where the instrument's front has it, in client pixels.
    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        PanelUnderTest panel(false);
        panel.Start();
        // Control stops the run with qFatal when no child has that name.
        QWidget *control = panel.Control<QWidget>(name);
        QCOMPARE(control->geometry(), geometry);
        // Each control must be a direct child of ClientArea, so its geometry is in client
        // coordinates.
        QCOMPARE(control->parentWidget()->objectName(), QString("ClientArea"));
    }

    void windowFrameMenuAndStatusBar() {
        PanelUnderTest panel(false);
        panel.Start();
        TMainForm &main = panel.Main();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The central widget's top plus its height plus the status bar's height must equal the
        // window height, with nothing between them.
        QCOMPARE(main.centralWidget()->pos().y() + main.centralWidget()->height() +
                     main.statusBar()->height(),
                 main.height());
        // The client area is 720 wide and 374 - 19 = 355 high, where 19 is the status bar height
        // checked next.
        QCOMPARE(main.centralWidget()->size(), QSize(720, 374 - 19));
        QCOMPARE(main.statusBar()->height(), 19);
        // Equal minimum and maximum fix the size, matching the missing maximize button.
        QCOMPARE(main.minimumSize(), main.maximumSize());
        QVERIFY(!(main.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(main.windowFlags() & Qt::WindowMinimizeButtonHint);

        QMenuBar *menu = main.menuBar();
        QStringList titles;
        for (QAction *action : menu->actions())
            titles << action->text();
        QCOMPARE(titles, QStringList({"File", "Parameters", "Help"}));
        const QStringList file = MenuTexts(menu->actions()[0]->menu());
        QCOMPARE(file, QStringList({"Save...", "Load...", "-", "Remember settings",
                                    "Recall settings", "-", "Properties...", "-", "Exit"}));
        // Save and Load start disabled.
        QVERIFY(!panel.Control<QAction>("Save1")->isEnabled());
        QVERIFY(!panel.Control<QAction>("Load1")->isEnabled());
        QCOMPARE(MenuTexts(menu->actions()[1]->menu()),
                 QStringList({"Connection...", "Remote control...", "DDS Clock...", "Layout"}));
        QCOMPARE(MenuTexts(panel.Control<QMenu>("Layout1")),
                 QStringList({"Amber", "Blue", "Green", "Red LED", "White"}));
        QList<int> tags;
        for (QAction *item : panel.Control<QMenu>("Layout1")->actions())
            tags << item->property("Tag").toInt();
        // Each Layout item carries the colour schema constant of its place in the menu as its Tag.
        QCOMPARE(tags, QList<int>({csAmber, csBlue, csGreen, csRedLED, csWhite}));
        QCOMPARE(MenuTexts(menu->actions()[2]->menu()), QStringList({"About..."}));
        // Memory items A1 to J1 and A2 to J2 take their letter as 'A' + t and carry t as Tag. For
        // example, t = 3 gives D1 and D2, both tagged 3.
        for (int t = 0; t < 10; ++t)
            for (const char *suffix : {"1", "2"})
                QCOMPARE(panel.Control<QAction>(QChar('A' + t) + QString(suffix))
                             ->property("Tag")
                             .toInt(),
                         t);
    }

    // Names and Tags the handlers rely on, and the keys' design states.
    void namedControls() {
        PanelUnderTest panel(false);
        panel.Start();
        // The handlers look up functions and parameters by these Tags, not by button number.
        for (int i = 0; i < FunctionCount; ++i)
            QCOMPARE(panel.Btn(Function[i])->Tag(), FunctionTags[i]);
        for (int i = 0; i < ParameterCount; ++i)
            QCOMPARE(panel.Btn(ParameterButton(i))->Tag(), i);
        for (int number : Settings)
            QVERIFY(panel.Btn(number)->focusPolicy() == Qt::NoFocus);
        // SpeedButton1 to SpeedButton10 show digits 0 to 9, each tagged with its digit;
        // SpeedButton1 shows "0".
        for (int digit = 0; digit <= 9; ++digit) {
            auto *key = panel.Control<QToolButton>(QStringLiteral("SpeedButton%1").arg(digit + 1));
            QCOMPARE(key->property("Tag").toInt(), digit);
            QCOMPARE(key->text(), QString::number(digit));
        }
        // Of the nineteen keys, only SpeedButton13 starts enabled.
        QVERIFY(panel.Control<QToolButton>("SpeedButton13")->isEnabled());
        for (int key = 1; key <= 19; ++key)
            if (key != 13)
                QVERIFY(!panel.Control<QToolButton>(QStringLiteral("SpeedButton%1").arg(key))
                             ->isEnabled());
        // Knob1 starts with both limits at 0.
        auto *knob1 = panel.Control<TKnob>("Knob1");
        QCOMPARE(knob1->Min(), 0);
        QCOMPARE(knob1->Max(), 0);
        QCOMPARE(knob1->PageSize(), 10);
        QCOMPARE(knob1->IndicatorType(), itCircle);
        QCOMPARE(panel.Control<TKnob>("Knob2")->PageSize(), 5);
        // Tab order runs from each knob to the arrow key beside it.
        QCOMPARE(knob1->nextInFocusChain(), panel.Control<TArrowKey>("ArrowKey1"));
        QCOMPARE(panel.Btn(1)->LedDownColor(), QColor(0, 255, 0));
        QCOMPARE(panel.Btn(41)->LedOffColor(), QColor(111, 0, 0));
        QCOMPARE(panel.Btn(21)->LedOnColor(), QColor(0, 0xED, 0xEC));
    }

    // No INI file: the design state is shown, sent in command order once the link is up, and
    // written back at close.
    void firstRunWithoutIniFile() {
        // The fixture has just written an INI file; removing it makes the program start from the
        // design state.
        PanelUnderTest panel;
        QFile::remove(panel.iniPath);
        panel.Start();
        TMainForm &main = panel.Main();
        auto *left = panel.Control<TLcdDisplay>("LcdDisplay1");
        auto *right = panel.Control<TLcdDisplay>("LcdDisplay2");
        QCOMPARE(left->Value(), 1000000);
        QCOMPARE(left->NeededDigits(), 4);
        QCOMPARE(left->Symbols(), TSymbolSet{syHz});
        QCOMPARE(right->Value(), -600);
        QCOMPARE(right->DecimalPoint(), 4);
        QCOMPARE(right->Symbols(), TSymbolSet{sydBm});
        QCOMPARE(left->ColorSchema(), csGreen);
        QCOMPARE(right->ColorSchema(), csGreen);
        QCOMPARE(main.windowTitle(), QString("Veltrane (AD985x)"));
        QCOMPARE(ApplicationTitle(), QString("Veltrane"));
        for (int t = 0; t < 10; ++t)
            for (const char *suffix : {"1", "2"})
                QCOMPARE(panel.Control<QAction>(QChar('A' + t) + QString(suffix))->text(),
                         QString("- not assigned -"));
        // At first only Btn1 and Btn11 are lit, and of the parameter buttons only Btn11 is
        // enabled.
        QCOMPARE(Leds(panel, {1, 2, 3, 4, 5, 6}), QString("100000"));
        QCOMPARE(Leds(panel, {11, 12, 13, 14, 15, 16, 17, 18, 19}), QString("100000000"));
        QCOMPARE(EnabledStates(panel, {11, 12, 13, 14, 15, 16, 17, 18, 19}), QString("100000000"));
        // Btn21, Btn23 and Btn26 are lit; filter and backlight are off.
        QCOMPARE(Leds(panel, {21, 22, 23, 24, 25, 26, 27, 31, 32}), QString("101001000"));

        // With autoConnect, the first tick brings the link up and sends all fifteen design
        // settings at once.
        panel.Tick();
        QVERIFY(panel.Btn(41)->LedOn());
        QCOMPARE(panel.Sent(), DesignStateFrames());
        QCOMPARE(main.StatusText(2), QString("Last setting was succesful"));
        // -600 travels as 65536 - 600 = 64936, which is 0xFDA8.
        QCOMPARE(panel.Generator(3).value_or(0), 0xFDA8); // -600, as the 16 bits that travel

        // Closing the window writes the current settings into Main and the colour set into
        // General.
        panel.Stop();
        const TIniFile ini(panel.iniPath);
        QCOMPARE(ini.ReadInteger("Main", "P1", 0), 1000000);
        QCOMPARE(ini.ReadInteger("Main", "P13", 0), 2);
        QCOMPARE(ini.ReadInteger("General", "ColorSet", -1), int(csGreen));
        QVERIFY(panel.messages.texts.isEmpty());
    }

    // Every setting comes back after a restart; the edited parameter is "Frequency 1" again.
    void restartRestoresEverySetting() {
        // The clicks choose the function on Btn5, toggle five switches, select Frequency 2 and
        // finally pick the Amber layout.
        PanelUnderTest panel;
        panel.Start();
        for (int button : {5, 22, 25, 27, 31, 32, 12})
            panel.Click(button);
        panel.Control<QAction>("Amber1")->trigger();
        panel.Tick();
        panel.Stop();

        // A new program over the same INI file.
        panel.Start();
        // Function 3 is the one Btn5 selects, as the functionButtons rows show.
        QCOMPARE(panel.Main().Model().CurrentFunction, 3);
        QCOMPARE(Leds(panel, {1, 2, 3, 4, 5, 6}), QString("000010"));
        QCOMPARE(Leds(panel, {21, 22, 23, 24, 25, 26, 27, 31, 32}), QString("010010111"));
        // Btn12 was clicked before the restart, yet Btn11 is the edited parameter again.
        QCOMPARE(Leds(panel, {11, 12}), QString("10"));
        QCOMPARE(EnabledStates(panel, {11, 12, 13, 14, 15, 16, 17, 18, 19}), QString("110011101"));
        QCOMPARE(panel.Control<TLcdDisplay>("LcdDisplay1")->ColorSchema(), csAmber);
        QCOMPARE(panel.Control<TLcdDisplay>("LcdDisplay2")->ColorSchema(), csAmber);
    }

    // Each row starts from a new panel in the design state, so an "again" row clicks a button
    // already lit and still expects its frame.
    void switchHandlers_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("leds");    // Btn21..Btn27, Btn31, Btn32
        QTest::addColumn<QString>("enabled"); // Btn17..Btn19
        QTest::newRow("cosine") << 22 << 17 << 1 << "011001000"
                                << "100";
        QTest::newRow("output I off again") << 21 << 17 << 0 << "101001000"
                                            << "000";
        QTest::newRow("sine") << 24 << 13 << 0 << "100101000"
                              << "010";
        QTest::newRow("DC value") << 25 << 13 << 1 << "100011000"
                                  << "001";
        QTest::newRow("output Q off again") << 23 << 13 << 2 << "101001000"
                                            << "000";
        QTest::newRow("comparator on") << 27 << 10 << 1 << "101000100"
                                       << "000";
        QTest::newRow("comparator off again") << 26 << 10 << 0 << "101001000"
                                              << "000";
        QTest::newRow("filter") << 31 << 11 << 1 << "101001010"
                                << "000";
        QTest::newRow("backlight") << 32 << 16 << 1 << "101001001"
                                   << "000";
    }
    // Each button sends its command at once and lights its LED whatever the outcome.
    void switchHandlers() {
        QFETCH(int, button);
        QFETCH(int, command);
        QFETCH(int, value);
        QFETCH(QString, leds);
        QFETCH(QString, enabled);
        PanelUnderTest panel;
        panel.Start();
        panel.Click(button);
        // Start cleared the log, so the click alone must have sent the frame, without a tick.
        QCOMPARE(panel.Sent(), Frame(quint8(command), value));
        QCOMPARE(panel.Generator(quint8(command)).value_or(-1), value);
        QCOMPARE(Leds(panel, {21, 22, 23, 24, 25, 26, 27, 31, 32}), leds);
        QCOMPARE(EnabledStates(panel, {17, 18, 19}), enabled);
    }

    // Filter and backlight toggle; a second click turns them off and sends 0.
    void toggleButtonsInvert() {
        PanelUnderTest panel;
        panel.Start();
        panel.Click(31);
        panel.Click(31);
        QVERIFY(!panel.Btn(31)->LedOn());
        // Each click inverts the state and sends it, so two clicks send 1 and then 0.
        QCOMPARE(panel.Sent(), Frame(11, 1) + Frame(11, 0));
    }

    // A switch the generator did not take is sent again by the next tick.
    void unacknowledgedSwitchStaysPending() {
        PanelUnderTest panel;
        panel.Start();
        // An empty reply drops every answer. The LED still lights, but command 17 stays pending.
        panel.port.port.ReplyFilter = [](quint8, const QByteArray &) { return QByteArray(); };
        panel.Click(22);
        QVERIFY(panel.Btn(22)->LedOn());
        QVERIFY(panel.Connection().IsCommandPending(17));
        panel.port.port.ReplyFilter = nullptr;
        panel.port.port.ClearLog();
        // The tick sends the pending 17 again, and this time it is acknowledged.
        panel.Tick();
        QCOMPARE(panel.Generator(17).value_or(-1), 1);
        QVERIFY(!panel.Connection().IsCommandPending(17));
        QCOMPARE(panel.Main().StatusText(2), QString("Last setting was succesful"));
    }

    // Function numbers do not follow button numbers: Btn3 gives 4 and Btn4 gives 1.
    void functionButtons_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("function");
        QTest::newRow("Btn1") << 1 << 0;
        QTest::newRow("Btn2") << 2 << 2;
        QTest::newRow("Btn3") << 3 << 4;
        QTest::newRow("Btn4") << 4 << 1;
        QTest::newRow("Btn5") << 5 << 3;
        QTest::newRow("Btn6") << 6 << 5;
    }
    void functionButtons() {
        QFETCH(int, button);
        QFETCH(int, function);
        PanelUnderTest panel;
        panel.Start();
        panel.Click(button);
        // A function button sends command 15 carrying the function number.
        QCOMPARE(panel.Sent(), Frame(15, function));
        QCOMPARE(panel.Main().StatusText(2), QString("Mode set OK"));
        // Only the clicked function's LED is on.
        for (int number = 1; number <= 6; ++number)
            QCOMPARE(panel.Btn(number)->LedOn(), number == button);
        QCOMPARE(panel.Main().Model().CurrentFunction, function);
    }

    // With the link down the function fails, stays pending and goes out with the first tick
    // after the link came up.
    void functionWhileLinkDown() {
        // Without autoConnect, the first tick finds no link and reports that the setting failed.
        PanelUnderTest panel(false);
        panel.Start();
        panel.Tick();
        QCOMPARE(panel.Main().StatusText(2), QString("Last setting failed"));
        // Btn3 selects function 4. It fails, stays pending and sends nothing.
        panel.Click(3);
        QCOMPARE(panel.Main().StatusText(2), QString("Mode set failed"));
        QVERIFY(panel.Connection().IsCommandPending(15));
        QVERIFY(panel.Sent().isEmpty());
        panel.Tick();
        QCOMPARE(panel.Main().StatusText(2), QString("Last setting failed"));

        // Btn41 brings the link up by hand. After the log is cleared, the next tick delivers the
        // pending function 4.
        panel.Click(41);
        QVERIFY(panel.Btn(41)->LedOn());
        panel.port.port.ClearLog();
        panel.Tick();
        QCOMPARE(panel.Generator(15).value_or(-1), 4);
        QCOMPARE(panel.Main().StatusText(2), QString("Last setting was succesful"));
    }

    // "Connected" while connected sends every valid value, then leaves; the LED goes off at
    // once.
    void connectedButtonWhileConnected() {
        // The first tick connects and delivers the design state; clicking Btn41 then sends every
        // valid value once more, followed by the leave frame 0x20.
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        panel.port.port.ClearLog();
        panel.Click(41);
        QVERIFY(!panel.Btn(41)->LedOn());
        QVERIFY(!panel.Connection().IsConnected());
        QCOMPARE(panel.Sent(), DesignStateFrames() + Frame(0x20, 0));
        // The generator is no longer in link mode.
        QVERIFY(!panel.port.model.LinkEntered());
    }

    // The edited display's cursor digit blinks every third tick; the other stays shown, and
    // the display left behind is left with its digit shown.
    void cursorBlinksOnEditedDisplayOnly() {
        // With no link, a tick only moves the cursor blink.
        PanelUnderTest panel(false);
        panel.Start();
        auto *left = panel.Control<TLcdDisplay>("LcdDisplay1");
        auto *right = panel.Control<TLcdDisplay>("LcdDisplay2");
        QList<bool> phases;
        for (int tick = 0; tick < 7; ++tick) {
            panel.Tick();
            phases << left->CursorShown();
            QVERIFY(right->CursorShown());
        }
        // The cursor starts hidden for three ticks, then shows for three, switching every third
        // tick.
        QCOMPARE(phases, QList<bool>({false, false, false, true, true, true, false}));
        panel.Click(13); // "Phase 1" keeps the blinking on the left display
        QVERIFY(!left->CursorShown());
        // Btn22 enables Btn17, as the cosine row shows, so "Level I" can be selected.
        panel.Click(22);
        panel.Click(17); // "Level I" moves it to the right one
        QVERIFY(left->CursorShown());
        // After three ticks the right display's cursor has reached its hidden phase, while the
        // left stays shown.
        for (int tick = 0; tick < 3; ++tick)
            panel.Tick();
        QVERIFY(!right->CursorShown());
        QVERIFY(left->CursorShown());
    }

    // A disabled button stays edited: choosing "Single frequency" while "Frequency 2" is
    // edited disables it with its LED on; selecting the lit button again changes nothing.
    void parameterSelection() {
        // Btn2 selects function 2, which enables Btn12, so Frequency 2 can be edited.
        PanelUnderTest panel;
        panel.Start();
        panel.Click(2);
        panel.Click(12);
        auto *left = panel.Control<TLcdDisplay>("LcdDisplay1");
        QCOMPARE(left->Value(), 2000000);
        panel.Click(1);
        QVERIFY(!panel.Btn(12)->isEnabled());
        QVERIFY(panel.Btn(12)->LedOn());
        // Btn1 disables Btn12, but it stays the edited parameter, index 1.
        QCOMPARE(panel.Main().Model().EditedParameter, 1);
        panel.Click(12); // disabled: ignored
        // The first click returns to Frequency 1; the second, on the lit button, changes nothing.
        panel.Click(11);
        panel.Click(11);
        QCOMPARE(left->Value(), 1000000);
        QCOMPARE(left->NeededDigits(), 4);
        QCOMPARE(Leds(panel, {11, 12, 13, 14, 15, 16, 17, 18, 19}), QString("100000000"));
        // The two function buttons sent their command at once; selecting a parameter sends
        // nothing, its value waits for the tick.
        QCOMPARE(panel.Sent(), Frame(15, 2) + Frame(15, 0));
    }

    void layoutMenuColoursBothDisplays() {
        PanelUnderTest panel(false);
        panel.Start();
        // One menu action recolours both displays, and Stop writes the schema into General.
        panel.Control<QAction>("RedLED1")->trigger();
        QCOMPARE(panel.Control<TLcdDisplay>("LcdDisplay1")->ColorSchema(), csRedLED);
        QCOMPARE(panel.Control<TLcdDisplay>("LcdDisplay2")->ColorSchema(), csRedLED);
        panel.Stop();
        QCOMPARE(TIniFile(panel.iniPath).ReadInteger("General", "ColorSet", -1), int(csRedLED));
    }

    // Memory items show the stored descriptions as they are; the description of the setup in
    // use stands in the titles.
    void captionsAndTitle() {
        // The record is written before Start: Section3 gets a name, Section5 only a value, and
        // Main both.
        PanelUnderTest panel(false);
        {
            TIniFile ini(panel.iniPath);
            ini.WriteString("Section3", "SectionName", "R&D bench");
            ini.WriteString("Section5", "P1", "5");
            ini.WriteString("Main", "SectionName", "Filter sweep");
            ini.WriteInteger("Main", "P1", 2500);
            ini.UpdateFile();
        }
        panel.Start();
        // "&" is doubled so the menu shows it literally. D is 'A' + 3, so both D items show
        // Section3's name.
        QCOMPARE(panel.Control<QAction>("D1")->text(), QString("R&&D bench"));
        QCOMPARE(panel.Control<QAction>("D2")->text(), QString("R&&D bench"));
        // Section5 has a value but no SectionName, so F stays unassigned.
        QCOMPARE(panel.Control<QAction>("F1")->text(), QString("- not assigned -"));
        QCOMPARE(panel.Main().windowTitle(), QString("Veltrane (AD985x) - Filter sweep"));
        QCOMPARE(ApplicationTitle(), QString("DDS - Filter sweep"));
        // P1 of Main is what the left display shows.
        QCOMPARE(panel.Control<TLcdDisplay>("LcdDisplay1")->Value(), 2500);
    }

    // A record with an output Q the generator does not know: the message is shown once by the
    // application, the rest of the activation is skipped and the window works on.
    void wrongQModeAtActivation() {
        // Main holds output Q mode 7, which the generator does not know.
        PanelUnderTest panel;
        {
            TIniFile ini(panel.iniPath);
            ini.WriteInteger("Main", "P13", 7);
            ini.WriteString("Section0", "SectionName", "first");
            ini.UpdateFile();
        }
        // The program is built by hand instead of with Start, so activation comes from showing the
        // window rather than from a direct FormActivate call.
        TConnectionOptions options;
        options.Port = &panel.port;
        options.Timeout = 20;
        panel.program = std::make_unique<TPanelProgram>(panel.iniPath, options);
        panel.Main().show();
        QTRY_VERIFY(panel.Main().Activated());
        QCOMPARE(panel.messages.texts, QStringList({"Wrong Q mode"}));
        // Section0 has a name, yet A1 stays unassigned, because the memory captions belong to the
        // skipped part of activation.
        QCOMPARE(panel.Control<QAction>("A1")->text(), QString("- not assigned -"));
        QCOMPARE(Leds(panel, {23, 24, 25}), QString("000"));
        panel.Settle(); // the enter handshake goes on the link thread meanwhile
        panel.port.port.ClearLog();
        // After the failed activation, Btn24 still sends its frame and lights its LED.
        panel.Click(24);
        QCOMPARE(panel.Sent(), Frame(13, 0));
        QCOMPARE(Leds(panel, {23, 24, 25}), QString("010"));
        panel.Main().close();
    }

    // The menu's windows open modally over the panel: each is the window the program made.
    void menuOpensTheDialogs_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        // Each row pairs a menu item with the window title its dialog must have.
        QTest::newRow("connection") << "Properties1"
                                    << "Connection properties";
        QTest::newRow("clock") << "DDSClock1"
                               << "Speed settings";
        QTest::newRow("about") << "About1"
                               << "About";
    }
    void menuOpensTheDialogs() {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        PanelUnderTest panel(false);
        panel.Start();
        QString shown;
        // A zero-delay timer runs inside the modal dialog's event loop: it records the dialog's
        // title and closes it, so trigger returns.
        QTimer::singleShot(0, &panel.Main(), [&shown] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            shown = dialog->windowTitle();
            dialog->close();
        });
        panel.Control<QAction>(item)->trigger();
        QCOMPARE(shown, caption);
        // Exit hides the window and, as at close, writes the Main section.
        panel.Control<QAction>("Exit1")->trigger();
        QVERIFY(!panel.Main().isVisible());
        QVERIFY(TIniFile(panel.iniPath).SectionExists("Main"));
    }

    // The connection dialog opens centred on the main window, wherever that stands.
    void connectionDialogCentredOnTheMainWindow() {
        PanelUnderTest panel(false);
        panel.Start();
        TMainForm &main = panel.Main();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Two positions make sure the dialog follows the main window rather than a fixed place.
        for (const QPoint &at : {QPoint(0, 0), QPoint(260, 170)}) {
            main.move(at);
            QRect shown;
            QTimer::singleShot(0, &main, [&shown] {
                QWidget *dialog = QApplication::activeModalWidget();
                if (!dialog)
                    return;
                shown = dialog->frameGeometry();
                dialog->close();
            });
            panel.Control<QAction>("Properties1")->trigger();
            QCOMPARE(shown.size(), panel.Connection().frameGeometry().size());
            // Centres may differ by one pixel in total, as halving odd sizes rounds.
            QVERIFY2((shown.center() - main.frameGeometry().center()).manhattanLength() <= 1,
                     qPrintable(QStringLiteral("dialog at (%1, %2), main window at (%3, %4)")
                                    .arg(shown.center().x())
                                    .arg(shown.center().y())
                                    .arg(main.frameGeometry().center().x())
                                    .arg(main.frameGeometry().center().y())));
        }
    }

    // A tick while the link is still busy with the last one hands it nothing: the slots in
    // flight go once.
    void tickNeverQueuesBehindABusyLink() {
        PanelUnderTest panel;
        panel.Start();
        // The semaphore starts with no permit, so each reply blocks the link thread until release.
        // Acquire and then release passes the single permit on, so every later reply goes through.
        QSemaphore gate; // the generator answers once the test opens it
        panel.port.port.ReplyFilter = [&gate](quint8, const QByteArray &reply) {
            gate.acquire();
            gate.release();
            return reply;
        };
        // The first tick hands the design state to the link. The three that follow come while it
        // is blocked and must hand it nothing.
        panel.Main().Timer1Timer();
        for (int tick = 0; tick < 3; ++tick) {
            panel.Main().Timer1Timer();
            QVERIFY(!panel.Connection().LinkIdle());
        }
        gate.release();
        panel.Settle();
        // After release, the design state went out exactly once.
        QCOMPARE(panel.Sent(), DesignStateFrames());
        panel.Tick();
        // Everything was acknowledged, so this tick adds no frame.
        QCOMPARE(panel.Sent(), DesignStateFrames()); // nothing was pending any more
        panel.port.port.ReplyFilter = nullptr;
    }

    // A value stored again while its slot travels is not taken for acknowledged: the next tick
    // sends it, and the generator ends with the newest value.
    void changeWhileInFlightGoesAgain() {
        // The first tick delivers the design state, so only the knob's slot 1 is pending later.
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        QSemaphore gate;
        panel.port.port.ReplyFilter = [&gate](quint8, const QByteArray &reply) {
            gate.acquire();
            gate.release();
            return reply;
        };
        auto *knob = panel.Control<TKnob>("Knob1");
        knob->SetPosition(knob->Position() + 1); // Frequency 1 + 1 kHz, pending
        panel.Main().Timer1Timer();              // ... and on its way
        knob->SetPosition(knob->Position() + 1); // + 2 kHz while it travels
        gate.release();
        panel.Settle();
        // The generator holds the first value, but slot 1 stays pending because it changed while
        // travelling.
        QCOMPARE(panel.Generator(1).value_or(0), 1001000);
        QVERIFY(panel.Connection().IsCommandPending(1));
        panel.Tick();
        QCOMPARE(panel.Generator(1).value_or(0), 1002000);
        QVERIFY(!panel.Connection().IsCommandPending(1));
        panel.port.port.ReplyFilter = nullptr;
    }

    // A generator that stops answering shows in the status bar at its first unanswered
    // attempt, and the note goes when it answers again; the result panel keeps its texts.
    void silenceShowsInTheStatusBar() {
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        QCOMPARE(panel.Main().StatusText(1), QString());
        panel.port.port.ReplyFilter = [](quint8, const QByteArray &) { return QByteArray(); };
        panel.Click(31);
        // The note appears after the first unanswered click, without waiting for a tick.
        QCOMPARE(panel.Main().StatusText(1), QString("No answer"));
        panel.port.port.ReplyFilter = nullptr;
        panel.Tick();
        QCOMPARE(panel.Main().StatusText(1), QString());
        // Status field 2 keeps the result text while field 1 clears.
        QCOMPARE(panel.Main().StatusText(2), QString("Last setting was succesful"));
        QCOMPARE(panel.Generator(11).value_or(-1), 1);
    }
};

VELTRANE_TEST(TestMainForm)
#include "tst_MainForm.moc"
