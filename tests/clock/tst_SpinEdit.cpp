#include "clock/SpinEdit.h"
#include "tests/common/TestRegistry.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// A crystal entry as the clock dialog has it, in a window of its own with a second widget to
// take the focus away.
struct Entry {
    QWidget window;
    TSpinEdit *edit = new TSpinEdit(&window);
    QLineEdit *other = new QLineEdit(&window);

    Entry() {
        edit->SetMinValue(5);
        edit->SetMaxValue(300);
        edit->SetValue(20);
        other->move(0, 40);
        window.show();
        window.activateWindow();
    }
    bool Focus() {
        edit->setFocus();
        return QTest::qWaitForWindowActive(&window) && edit->hasFocus();
    }
    void Type(const QString &text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
};

} // namespace

class TestSpinEdit : public QObject {
    Q_OBJECT

private slots:
    void valueSetByTheProgramIsClamped_data() {
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("text");
        QTest::newRow("inside") << 120 << "120";
        QTest::newRow("minimum") << 5 << "5";
        QTest::newRow("below") << 4 << "5";
        QTest::newRow("far below") << -70000 << "5";
        QTest::newRow("above") << 65535 << "300";
    }
    void valueSetByTheProgramIsClamped() {
        QFETCH(int, set);
        QFETCH(QString, text);
        Entry entry;
        entry.edit->SetValue(set);
        QCOMPARE(entry.edit->text(), text);
        QCOMPARE(entry.edit->Value(), text.toInt());
    }

    // The entry's text is its value; a typed value stays as typed until the entry is left, which
    // brings it into range and shows a text that is no number as the minimum it reads as.
    void typedText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("whileTyped");
        QTest::addColumn<QString>("afterLeaving");
        QTest::newRow("in range") << "75" << 75 << "75";
        QTest::newRow("above") << "450" << 450 << "300";
        QTest::newRow("below") << "3" << 3 << "5";
        QTest::newRow("negative") << "-8" << -8 << "5";
        QTest::newRow("empty") << "" << 5 << "5";
        QTest::newRow("sign only") << "-" << 5 << "5";
        QTest::newRow("letters refused") << "x1y2" << 12 << "12";
        QTest::newRow("too long for a number") << "9999999999" << 5 << "5";
    }
    void typedText() {
        QFETCH(QString, typed);
        QFETCH(int, whileTyped);
        QFETCH(QString, afterLeaving);
        Entry entry;
        QVERIFY(entry.Focus());
        entry.Type(typed);
        QCOMPARE(entry.edit->Value(), whileTyped);
        entry.other->setFocus();
        QCOMPARE(entry.edit->text(), afterLeaving);
    }

    void enterClampsToo() {
        Entry entry;
        QVERIFY(entry.Focus());
        entry.Type("301");
        QTest::keyClick(entry.edit, Qt::Key_Return);
        QCOMPARE(entry.edit->Value(), 300);
    }

    // A new maximum bounds later values; the one in the entry stays until it is set or left.
    void newMaximumKeepsTheValue() {
        Entry entry;
        entry.edit->SetValue(250);
        entry.edit->SetMaxValue(200);
        QCOMPARE(entry.edit->Value(), 250);
        QCOMPARE(entry.edit->text(), QString("250"));
        entry.edit->SetValue(260);
        QCOMPARE(entry.edit->Value(), 200);
    }

    // Every change of the text raises the change event once; a value equal to the text none.
    void changeEvents() {
        Entry entry;
        QSignalSpy changes(entry.edit, &TSpinEdit::OnChange);
        entry.edit->SetValue(20);
        QCOMPARE(changes.size(), 0);
        entry.edit->SetValue(400); // clamped to 300
        QCOMPARE(changes.size(), 1);
        entry.edit->SetValue(300);
        QCOMPARE(changes.size(), 1);
        QVERIFY(entry.Focus());
        entry.Type("42"); // "", "4" and "42"
        QCOMPARE(changes.size(), 4);
        QTest::keyClick(entry.edit, Qt::Key_Up);
        QCOMPARE(entry.edit->Value(), 43);
        QCOMPARE(changes.size(), 5);
    }

    // The arrows step by one and stop at the range's ends.
    void arrows_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("value");
        QTest::newRow("up") << 20 << int(Qt::Key_Up) << 21;
        QTest::newRow("down") << 20 << int(Qt::Key_Down) << 19;
        QTest::newRow("up at maximum") << 300 << int(Qt::Key_Up) << 300;
        QTest::newRow("down at minimum") << 5 << int(Qt::Key_Down) << 5;
        QTest::newRow("page up") << 20 << int(Qt::Key_PageUp) << 30;
    }
    void arrows() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, value);
        Entry entry;
        entry.edit->SetValue(start);
        QVERIFY(entry.Focus());
        QTest::keyClick(entry.edit, Qt::Key(key));
        QCOMPARE(entry.edit->Value(), value);
    }
};

VELTRANE_TEST(TestSpinEdit)

#include "tst_SpinEdit.moc"
