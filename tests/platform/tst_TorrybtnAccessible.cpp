// The LED button as a screen reader sees it.

#include "platform/Torrybtn.h"
#include "platform/TorrybtnAccessible.h"
#include "tests/common/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

class TestTorryButtonAccessible : public QObject {
    Q_OBJECT

private slots:
    // Installs the button's accessibility support once, before any test function runs; every query
    // below relies on it being in place.
    void initTestCase() { InstallTorryButtonAccessibility(); }

    void names_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::newRow("caption") << "Phase modulation"
                                 << "Phase modulation";
        // The caption's leading space and run of three spaces each collapse to one space and the
        // leading one is dropped, so " Sleep   mode" is announced as "Sleep mode".
        QTest::newRow("spaces that place the caption") << " Sleep   mode"
                                                       << "Sleep mode";
    }
    void names() {
        QFETCH(QString, caption);
        TTorryButton button;
        button.SetCaption(caption);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QTEST(face->text(QAccessible::Name), "name");
        // A name set on the widget wins over the caption's name, and the interface already fetched
        // reports it without being queried again.
        button.setAccessibleName("Connected to the generator");
        QCOMPARE(face->text(QAccessible::Name), QString("Connected to the generator"));
    }

    // Checkable, checked while the LED is lit, disabled while the button is.
    void ledIsTheCheckedState() {
        TTorryButton button;
        button.SetCaption("Cosine");
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(face->state().checkable);
        QVERIFY(!face->state().checked);
        button.SetLedOn(true);
        QVERIFY(face->state().checked);
        button.SetLedOn(false);
        QVERIFY(!face->state().checked);
        // Disabled is checked last, so the test makes no claim about the checked state of a
        // disabled button.
        button.SetEnabled(false);
        QVERIFY(face->state().disabled);
    }

    // The press action is a click: OnClick once, the LED left to the owner; none while disabled.
    void pressClicks() {
        TTorryButton button;
        button.SetCaption("Output on");
        QAccessibleActionInterface *actions =
            QAccessible::queryAccessibleInterface(&button)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QSignalSpy clicks(&button, &TTorryButton::OnClick);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks.count(), 1);
        // The press action emits OnClick but never lights the LED itself; lighting it is left to
        // whoever handles the click.
        QVERIFY(!button.LedOn());
        button.SetEnabled(false);
        // Once the button is disabled, the same action emits nothing, so the count stays at one.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks.count(), 1);
    }
};

VELTRANE_TEST(TestTorryButtonAccessible)
#include "tst_TorrybtnAccessible.moc"
