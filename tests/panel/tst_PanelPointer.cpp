// The mouse wheel and clicks on the panel's knobs and displays, and the panel as a screen reader
// finds it: the window's handlers against the in-memory generator.

#include "controls/Knob.h"
#include "controls/LcdDisplay.h"
#include "controls/arrowkey.h"
#include "tests/common/TestRegistry.h"
#include "tests/common/WheelEvents.h"
#include "tests/panel/PanelFixture.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QToolButton>

namespace {

TLcdDisplay *Lcd(PanelUnderTest &panel, int display) {
    return panel.Control<TLcdDisplay>(display == 0 ? "LcdDisplay1" : "LcdDisplay2");
}

TKnob *Knob(PanelUnderTest &panel, int knob) {
    return panel.Control<TKnob>(knob == 0 ? "Knob1" : "Knob2");
}

TArrowKey *Pad(PanelUnderTest &panel, int pad) {
    return panel.Control<TArrowKey>(pad == 0 ? "ArrowKey1" : "ArrowKey2");
}

// The middle of a digit's cell (1 being the last digit) as the display draws it.
QPoint DigitCentre(const TLcdDisplay *display, int digit) {
    const TLcdDigitLayout layout =
        LcdLayOutDigits(display->width(), display->height(), display->NumDigits(),
                        display->DigitWidth(), display->DigitHeight(), display->DigitLineWidth(),
                        LcdSymbolBlockWidth(QFontMetrics(display->SymbolFont())));
    const int position = display->NumDigits() - digit + 1;
    return QPoint(layout.Left + (position - 1) * layout.Pitch + display->DigitWidth() / 2,
                  layout.Top + display->DigitHeight() / 2);
}

QPoint KnobCentre(TKnob *knob) {
    return QPoint(knob->width() / 2, knob->height() / 2);
}

// The panel started and past its first tick, with the given parameter edited and nothing sent
// since.
void StartEditing(PanelUnderTest &panel, int parameterButton) {
    panel.Start();
    panel.Tick();
    panel.Click(4);  // phase modulation: "Phase 1" enabled
    panel.Click(22); // output I on: "Level I" enabled
    panel.Click(parameterButton);
    panel.Tick();
    panel.port.port.ClearLog();
}

// Presses of an arrow pad's arrow, as the user makes them.
void PressArrows(TArrowKey *pad, TArrowButton arrow, int times) {
    for (int i = 0; i < times; ++i) {
        pad->SetButton(arrow);
        pad->SetButton(abNone);
    }
}

} // namespace

class TestPanelPointer : public QObject {
    Q_OBJECT

private slots:
    // A notch of the wheel on a knob is a step of the digit under its display's cursor, as a
    // step of dragging; parts of a notch add up.
    void wheelOnKnobs_data() {
        QTest::addColumn<int>("parameterButton");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<quint8>("command");
        QTest::addColumn<qint32>("value");
        QTest::newRow("Frequency 1, a notch up") << 11 << QList<int>{120} << quint8(1) << 1001000;
        QTest::newRow("Frequency 1, two notches down")
            << 11 << QList<int>{-120, -120} << quint8(1) << 998000;
        QTest::newRow("Frequency 1, halves of a notch")
            << 11 << QList<int>{60, 60, 60} << quint8(1) << 1001000;
        QTest::newRow("Level I, a notch down") << 17 << QList<int>{-120} << quint8(3) << -610;
        QTest::newRow("Level I, clamped") << 17 << QList<int>(80, 120) << quint8(3) << 150;
    }
    void wheelOnKnobs() {
        QFETCH(int, parameterButton);
        QFETCH(QList<int>, deltas);
        QFETCH(quint8, command);
        QFETCH(qint32, value);
        PanelUnderTest panel;
        StartEditing(panel, parameterButton);
        const int display = parameterButton >= 17 ? 1 : 0;
        for (int delta : deltas)
            QVERIFY(TurnWheel(Knob(panel, display), KnobCentre(Knob(panel, display)), delta));
        QCOMPARE(Lcd(panel, display)->Value(), value);
        panel.Tick();
        QCOMPARE(panel.Sent(), Frame(command, value));
    }

    // In keypad mode the knobs are disabled and take no wheel; neither does the knob of the
    // display not being edited, then or later.
    void wheelOnKnobsThatDoNotEdit() {
        PanelUnderTest panel;
        StartEditing(panel, 11);
        QVERIFY(TurnWheel(Knob(panel, 1), KnobCentre(Knob(panel, 1)), 120 * 5));
        QCOMPARE(Lcd(panel, 1)->Value(), -600);
        QTest::mouseClick(panel.Control<QToolButton>("SpeedButton13"), Qt::LeftButton); // NUM
        TurnWheel(Knob(panel, 0), KnobCentre(Knob(panel, 0)), 120);
        QCOMPARE(Lcd(panel, 0)->Value(), 0);
        QTest::mouseClick(panel.Control<QToolButton>("SpeedButton14"), Qt::LeftButton); // ESC
        QCOMPARE(Lcd(panel, 0)->Value(), 1000000);
        panel.Tick();
        QVERIFY(panel.Sent().isEmpty());
        // Level I edited now: the right knob's earlier turn does not land on it.
        panel.Click(22);
        panel.Click(17);
        QVERIFY(TurnWheel(Knob(panel, 1), KnobCentre(Knob(panel, 1)), 120));
        QCOMPARE(Lcd(panel, 1)->Value(), -590);
    }

    // However the knob of the display not being edited is turned, the turn is spent: back on
    // its display, one step is one step.
    void turnsWhileNotEditedAreSpent_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("keys") << "keys";
        QTest::newRow("drag") << "drag";
    }
    void turnsWhileNotEditedAreSpent() {
        QFETCH(QString, how);
        PanelUnderTest panel;
        StartEditing(panel, 17); // Level I on the right display
        TKnob *knob = Knob(panel, 0);
        if (how == "wheel") {
            for (int i = 0; i < 36; ++i)
                TurnWheel(knob, KnobCentre(knob), 120);
        } else if (how == "keys") {
            knob->setFocus();
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(knob, Qt::Key_PageUp);
        } else {
            knob->SetPosition(knob->Position() + 270); // where a drag round three quarters ends
        }
        QVERIFY(knob->Position() != 0);
        QCOMPARE(Lcd(panel, 0)->Value(), 1000000);
        panel.Tick();
        QVERIFY(panel.Sent().isEmpty());

        panel.Click(11); // Frequency 1, cursor on the thousands
        QVERIFY(TurnWheel(knob, KnobCentre(knob), 120));
        QCOMPARE(Lcd(panel, 0)->Value(), 1001000);
        panel.Tick();
        QCOMPARE(panel.Sent(), Frame(1, 1001000));
    }

    // The wheel over digit k of the edited display makes it the cursor and steps it; the
    // generator gets what the arrow pad's presses to the same digit and steps would send.
    void wheelOnDigits_data() {
        QTest::addColumn<int>("parameterButton");
        QTest::addColumn<int>("digit");
        QTest::addColumn<int>("notches");
        QTest::newRow("Frequency 1, hundred thousands up") << 11 << 6 << 2;
        QTest::newRow("Frequency 1, last digit down") << 11 << 1 << -3;
        QTest::newRow("Frequency 1, the cursor's own digit") << 11 << 4 << 1;
        QTest::newRow("Frequency 1, clamped at the top") << 11 << 8 << 12;
        QTest::newRow("Phase 1, tenths") << 13 << 1 << -1;
        QTest::newRow("Level I, whole dBm") << 17 << 2 << 1;
        QTest::newRow("Level I, tens of dBm") << 17 << 3 << 1;
        QTest::newRow("Level I, clamped at the bottom") << 17 << 4 << -1;
    }
    void wheelOnDigits() {
        QFETCH(int, parameterButton);
        QFETCH(int, digit);
        QFETCH(int, notches);
        const int display = parameterButton >= 17 ? 1 : 0;

        PanelUnderTest byWheel;
        StartEditing(byWheel, parameterButton);
        const int cursor = Lcd(byWheel, display)->NeededDigits();
        QVERIFY(TurnWheel(Lcd(byWheel, display), DigitCentre(Lcd(byWheel, display), digit),
                          120 * notches));
        QCOMPARE(Lcd(byWheel, display)->NeededDigits(), digit);
        byWheel.Tick();

        PanelUnderTest byArrows;
        StartEditing(byArrows, parameterButton);
        TArrowKey *pad = Pad(byArrows, display);
        PressArrows(pad, digit > cursor ? abLeft : abRight, qAbs(digit - cursor));
        PressArrows(pad, notches > 0 ? abTop : abBottom, qAbs(notches));
        byArrows.Tick();

        QVERIFY(!byWheel.Sent().isEmpty());
        QCOMPARE(byWheel.Sent(), byArrows.Sent());
        QCOMPARE(Lcd(byWheel, display)->Value(), Lcd(byArrows, display)->Value());
        QCOMPARE(Lcd(byWheel, display)->NeededDigits(), Lcd(byArrows, display)->NeededDigits());
    }

    // A click on a digit of the edited display moves the cursor there, as the arrows would;
    // nothing is stored or sent.
    void clickOnDigits() {
        PanelUnderTest panel;
        StartEditing(panel, 11);
        QTest::mouseClick(Lcd(panel, 0), Qt::LeftButton, {}, DigitCentre(Lcd(panel, 0), 7));
        QCOMPARE(Lcd(panel, 0)->NeededDigits(), 7);
        QCOMPARE(Lcd(panel, 0)->Value(), 1000000);
        panel.Tick();
        QVERIFY(panel.Sent().isEmpty());
        // The cursor goes with the parameter, as one moved with the arrows does.
        panel.Click(13);
        panel.Click(11);
        QCOMPARE(Lcd(panel, 0)->NeededDigits(), 7);
    }

    // The wheel and clicks do nothing over the display not being edited, in keypad mode, and
    // on the leftmost place, which the cursor never takes.
    void digitsThatDoNotEdit_data() {
        QTest::addColumn<int>("display");
        QTest::addColumn<int>("digit");
        QTest::addColumn<bool>("typing");
        QTest::newRow("display not edited") << 1 << 2 << false;
        QTest::newRow("keypad mode") << 0 << 6 << true;
        QTest::newRow("leftmost place") << 0 << 9 << false;
    }
    void digitsThatDoNotEdit() {
        QFETCH(int, display);
        QFETCH(int, digit);
        QFETCH(bool, typing);
        PanelUnderTest panel;
        StartEditing(panel, 11);
        if (typing)
            QTest::mouseClick(panel.Control<QToolButton>("SpeedButton13"), Qt::LeftButton);
        TLcdDisplay *lcd = Lcd(panel, display);
        const qint64 value = lcd->Value();
        const int cursor = lcd->NeededDigits();
        TurnWheel(lcd, DigitCentre(lcd, digit), 120);
        QTest::mouseClick(lcd, Qt::LeftButton, {}, DigitCentre(lcd, digit));
        QCOMPARE(lcd->Value(), value);
        QCOMPARE(lcd->NeededDigits(), cursor);
        QCOMPARE(Knob(panel, 0)->Position(), 0);
        QCOMPARE(Knob(panel, 1)->Position(), 0);
        panel.Tick();
        QVERIFY(panel.Sent().isEmpty());
    }

    // The knobs are dials named after the parameter their display shows, renamed as that
    // changes; the displays say what they show, with the unit.
    void knobsAndDisplaysByName() {
        PanelUnderTest panel(false);
        panel.Start();
        const auto name = [](QObject *object) {
            return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
        };
        QCOMPARE(QAccessible::queryAccessibleInterface(Knob(panel, 0))->role(), QAccessible::Dial);
        QCOMPARE(name(Knob(panel, 0)), QString("Frequency 1"));
        QCOMPARE(name(Knob(panel, 1)), QString("Level I"));
        QCOMPARE(name(Lcd(panel, 0)), QString("1000000 Hz"));
        QCOMPARE(name(Lcd(panel, 1)), QString("-60.0 dBm"));
        QCOMPARE(Lcd(panel, 0)->accessibleDescription(), QString("Frequency 1"));
        panel.Click(4);
        panel.Click(13); // Phase 1
        QCOMPARE(name(Knob(panel, 0)), QString("Phase 1"));
        QCOMPARE(name(Lcd(panel, 0)), QString("0.0 °"));
        QCOMPARE(name(Knob(panel, 1)), QString("Level I"));
        QVERIFY(Knob(panel, 0)->toolTip().contains("Phase 1"));
        // The knob's increase action is a step, as the wheel's notch.
        QAccessible::queryAccessibleInterface(Knob(panel, 0))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(name(Lcd(panel, 0)), QString("1.0 °"));
    }

    // Every LED button is a button named by its caption, with a tooltip saying what it does;
    // every key of the keypad has a name in words.
    void buttonsAndKeysByName() {
        PanelUnderTest panel(false);
        panel.Start();
        for (TTorryButton *button : panel.Main().findChildren<TTorryButton *>()) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(face->role(), QAccessible::Button);
            QCOMPARE(face->text(QAccessible::Name), button->Caption().simplified());
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
            QCOMPARE(face->state().checked, button->LedOn());
            QCOMPARE(face->state().disabled, !button->isEnabled());
        }
        for (TKnob *knob : panel.Main().findChildren<TKnob *>())
            QVERIFY(!knob->toolTip().isEmpty());
        const QRegularExpression words("^[A-Za-z0-9][A-Za-z0-9 ]*$");
        for (QToolButton *key :
             panel.Main().findChildren<QToolButton *>(QRegularExpression("^SpeedButton"))) {
            const QString name =
                QAccessible::queryAccessibleInterface(key)->text(QAccessible::Name);
            QVERIFY2(words.match(name).hasMatch(), qPrintable(key->objectName() + ": " + name));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(panel.Control<QToolButton>("SpeedButton15"))
                     ->text(QAccessible::Name),
                 QString("Change sign"));
    }

    // The press action of an LED button is its click: "Phase modulation" goes to the generator.
    void pressActionSendsTheFunction() {
        PanelUnderTest panel;
        panel.Start();
        panel.Tick();
        panel.port.port.ClearLog();
        QAccessible::queryAccessibleInterface(panel.Btn(4))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        panel.Settle();
        QCOMPARE(panel.Sent(), Frame(15, 1));
        QVERIFY(QAccessible::queryAccessibleInterface(panel.Btn(4))->state().checked);
        QVERIFY(!QAccessible::queryAccessibleInterface(panel.Btn(1))->state().checked);
    }
};

VELTRANE_TEST(TestPanelPointer)
#include "tst_PanelPointer.moc"
