// The drawn controls as a screen reader sees them through Qt's accessibility interfaces.

#include "controls/Accessible.h"
#include "controls/Knob.h"
#include "controls/LcdDisplay.h"
#include "controls/arrowkey.h"
#include "tests/common/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QAccessibleInterface *Accessible(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class TestAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallControlsAccessibility(); }

    // The display is static text saying what it shows.
    void displayIsStaticText() {
        QWidget window;
        auto *display = new TLcdDisplay(&window);
        display->resize(209, 65);
        display->SetNumDigits(5);
        display->SetDecimalPoint(4);
        display->SetSymbols({sydBm});
        display->SetValue(-600);
        display->setAccessibleDescription("Level I");
        QAccessibleInterface *face = Accessible(display);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::StaticText);
        QCOMPARE(face->text(QAccessible::Name), QString("-60.0 dBm"));
        QCOMPARE(face->text(QAccessible::Description), QString("Level I"));
        QAccessibleTextInterface *text = face->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 9);
        QCOMPARE(text->text(0, text->characterCount()), QString("-60.0 dBm"));
        QCOMPARE(text->text(6, 9), QString("dBm"));
        QCOMPARE(text->text(5, 50), QString());

        display->SetValue(-610);
        QCOMPARE(face->text(QAccessible::Name), QString("-61.0 dBm"));
        // The cursor's place and blinking are no part of it.
        display->BlinkCursor(false);
        display->SetNeededDigits(3);
        QCOMPARE(face->text(QAccessible::Name), QString("-61.0 dBm"));
        display->SetSymbols({syPerc});
        QCOMPARE(face->text(QAccessible::Name), QString("-61.0 %"));
    }

    // The knob is a dial whose increase and decrease actions step it once each, as the wheel;
    // a disabled one does not move.
    void knobIsADial() {
        QWidget window;
        auto *knob = new TKnob(&window);
        knob->SetMin(0);
        knob->SetMax(0);
        knob->setAccessibleName("Frequency 1");
        QAccessibleInterface *face = Accessible(knob);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Dial);
        QCOMPARE(face->text(QAccessible::Name), QString("Frequency 1"));
        QAccessibleActionInterface *actions = face->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));
        QSignalSpy changes(knob, &TKnob::OnChange);
        actions->doAction(QAccessibleActionInterface::increaseAction());
        actions->doAction(QAccessibleActionInterface::increaseAction());
        actions->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(knob->Position(), 1);
        QCOMPARE(changes.count(), 3);
        knob->setEnabled(false);
        QVERIFY(face->state().disabled);
        actions->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(knob->Position(), 1);
        QCOMPARE(changes.count(), 3);
    }

    // The pad is a group of four buttons whose press actions press the arrows, once each.
    void arrowPadHasFourButtons() {
        QWidget window;
        auto *pad = new TArrowKey(&window);
        pad->resize(81, 81);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *face = Accessible(pad);
        QVERIFY(face);
        QCOMPARE(face->childCount(), 4);
        const QStringList names{"Left", "Up", "Right", "Down"};
        const QList<TArrowButton> arrows{abLeft, abTop, abRight, abBottom};
        QSignalSpy presses(pad, &TArrowKey::OnChange);
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface *arrow = face->child(i);
            QVERIFY(arrow);
            QCOMPARE(arrow->text(QAccessible::Name), names[i]);
            QCOMPARE(arrow->role(), QAccessible::Button);
            QCOMPARE(arrow->parent(), face);
            QCOMPARE(face->indexOfChild(arrow), i);
            QCOMPARE(face->child(i), arrow); // asked again, the same one
            // Where the arrow is drawn, the pad's child there is this one.
            const QPoint centre = arrow->rect().center();
            QCOMPARE(face->childAt(centre.x(), centre.y()), arrow);
            QVERIFY(pad->rect().contains(pad->mapFromGlobal(centre)));
            QAccessibleActionInterface *actions = arrow->actionInterface();
            QVERIFY(actions);
            QCOMPARE(actions->actionNames(),
                     QStringList{QAccessibleActionInterface::pressAction()});
            actions->doAction(QAccessibleActionInterface::pressAction());
            QCOMPARE(presses.count(), i + 1);
            QCOMPARE(presses.last().at(1).value<TArrowButton>(), arrows[i]);
            QVERIFY(arrow->state().pressed);
            // Let go a moment later, as after a key, with no second report.
            QTRY_COMPARE(pad->Button(), abNone);
            QCOMPARE(presses.count(), i + 1);
        }
        pad->setEnabled(false);
        QVERIFY(face->child(0)->state().disabled);
        face->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(presses.count(), 4);
    }

    // A pad that is gone leaves its arrows' interfaces invalid, not dangling.
    void arrowsOutliveNoPad() {
        auto *pad = new TArrowKey;
        QAccessibleInterface *arrow = Accessible(pad)->child(0);
        QVERIFY(arrow->isValid());
        const QAccessible::Id id = QAccessible::uniqueId(arrow);
        delete pad;
        QVERIFY(!QAccessible::accessibleInterface(id));
    }
};

VELTRANE_TEST(TestAccessible)
#include "tst_Accessible.moc"
