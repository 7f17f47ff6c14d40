/*
 * Checks the arrow pad control in two registered classes. TestArrowKeyGeometry calls the hit-test,
 * triangle and groove functions for the 81 x 81 pad directly, without a widget. TestArrowKey
 * drives a shown TArrowKey with QTest mouse and key events and records OnChange with QSignalSpy.
 * It also reads Button, Hover and the focus, and samples pixels from grab(). Each control test
 * builds its own PadWindow, where a line edit holds the focus first so the test can tell whether
 * the pad takes it.
 */
#include "controls/Color.h"
#include "controls/arrowkey.h"
#include "tests/common/TestRegistry.h"

#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace {

// The pad's shadow colour; discFollowsTheShadowColour expects its red to show in the disc body.
const TColor Maroon = RGBColor(128, 0, 0);
const QColor Red(255, 0, 0);
// Green and blue run 0 + 255 * 70 / 100 = 178.5, truncated to 178. Red is already at white's 255.
const QColor LightRed(255, 178, 178); // 70 % of the way from red to white

// Points of the panel's 81 x 81 pad, inside each arrow's sector.
const QPoint OnTop(40, 10), OnLeft(10, 40), OnRight(70, 40), OnBottom(40, 70);

// A window with a line edit holding the focus and a panel-sized pad beside it.
struct PadWindow {
    // Members initialise in declaration order, so the window exists before the edit and the pad
    // are parented to it, and its destructor deletes both.
    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    TArrowKey *pad = new TArrowKey(&window);

    PadWindow() {
        window.resize(300, 200);
        edit->setGeometry(0, 0, 60, 20);
        pad->setGeometry(100, 50, 81, 81);
        pad->SetShadow(true);
        pad->SetShadowColor(Maroon);
        // arrowLooks expects the arrows in this red while idle and in LightRed when hovered or
        // pressed.
        pad->SetFocusColor(RGBColor(255, 0, 0));
        window.show();
        // Qt gives keyboard focus only in the active window, so without this the focus set here
        // and the hasFocus checks would not match.
        QApplication::setActiveWindow(&window);
        // The edit starts with the focus so a test can see whether a press on the pad moves the
        // focus to it.
        edit->setFocus();
    }
};

// The arrows reported by a pad, in order.
QList<TArrowButton> Reported(const QSignalSpy &spy) {
    QList<TArrowButton> arrows;
    // Argument 1 of each emission is the arrow; argument 0 is the pad itself, as
    // buttonWrittenFromCode checks.
    for (const QList<QVariant> &arguments : spy)
        arrows << arguments.at(1).value<TArrowButton>();
    return arrows;
}

} // namespace

// Where the arrows are, driven without a window.
class TestArrowKeyGeometry : public QObject {
    Q_OBJECT

private slots:
    void buttonAt_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("button");
        // The 81 x 81 pad: hit circle of radius 38 around (40, 40).
        QTest::newRow("top") << OnTop << int(abTop);
        QTest::newRow("left") << OnLeft << int(abLeft);
        QTest::newRow("right") << OnRight << int(abRight);
        QTest::newRow("bottom") << OnBottom << int(abBottom);
        // These points sit at (-20, -20) and (20, -19) from the centre, on or close to a diagonal,
        // and belong to no arrow.
        QTest::newRow("on the diagonal") << QPoint(20, 20) << int(abNone);
        QTest::newRow("on the other diagonal") << QPoint(60, 21) << int(abNone);
        QTest::newRow("outside the circle") << QPoint(2, 2) << int(abNone);
        // (40, 2) lies exactly 38 from the centre, so a point on the circle still counts; (40, 1),
        // at 39, does not.
        QTest::newRow("on the hit circle") << QPoint(40, 2) << int(abTop);
        QTest::newRow("just outside it") << QPoint(40, 1) << int(abNone);
    }
    void buttonAt() {
        QFETCH(QPoint, point);
        // The enum is compared as an int to match the column type.
        QTEST(int(ArrowButtonAt(point, QSize(81, 81))), "button");
    }

    void arrowTriangles_data() {
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QPolygon>("triangle");
        // With offset (-1, -1) the top arrow's tip is (39, 10). The bottom triangle mirrors it
        // about y = 39, and left and right swap its x and y.
        QTest::newRow("top") << int(abTop) << QPoint(-1, -1)
                             << QPolygon({{32, 23}, {39, 10}, {46, 23}});
        // This is the top triangle moved by (2, 2), the difference between the offsets (1, 1) and
        // (-1, -1).
        QTest::newRow("top's shadow")
            << int(abTop) << QPoint(1, 1) << QPolygon({{34, 25}, {41, 12}, {48, 25}});
        QTest::newRow("bottom") << int(abBottom) << QPoint(-1, -1)
                                << QPolygon({{32, 55}, {39, 68}, {46, 55}});
        QTest::newRow("left") << int(abLeft) << QPoint(-1, -1)
                              << QPolygon({{23, 32}, {10, 39}, {23, 46}});
        QTest::newRow("right") << int(abRight) << QPoint(-1, -1)
                               << QPolygon({{55, 32}, {68, 39}, {55, 46}});
    }
    void arrowTriangles() {
        QFETCH(int, arrow);
        QFETCH(QPoint, offset);
        QTEST(ArrowTriangle(TArrowButton(arrow), QSize(81, 81), offset), "triangle");
    }

    void grooveEnds() {
        const auto [upperLeft, lowerRight] = GrooveEnds(QSize(81, 81));
        // The ends sit 26 pixels either side of the centre (40, 40) along the diagonal; arrowLooks
        // finds white at (30, 30) between them.
        QCOMPARE(upperLeft, QPoint(14, 14));
        QCOMPARE(lowerRight, QPoint(66, 66));
    }
};

// The pad as a control: one event per press, mouse, keyboard, size and painting.
class TestArrowKey : public QObject {
    Q_OBJECT

private slots:
    void buttonWrittenFromCode() {
        TArrowKey pad;
        QSignalSpy changes(&pad, &TArrowKey::OnChange);
        // Writing the arrow already held reports nothing, and neither does writing abNone, so of
        // the four writes only the change to abRight is reported.
        pad.SetButton(abNone);
        pad.SetButton(abRight);
        pad.SetButton(abRight);
        pad.SetButton(abNone);
        QCOMPARE(Reported(changes), QList<TArrowButton>{abRight});
        QCOMPARE(changes.at(0).at(0).value<TArrowKey *>(), &pad);
    }

    void onePressOneEvent() {
        PadWindow w;
        QSignalSpy changes(w.pad, &TArrowKey::OnChange);
        // The press alone is reported; it also takes the focus from the edit.
        QTest::mousePress(w.pad, Qt::LeftButton, {}, OnTop);
        QCOMPARE(w.pad->Button(), abTop);
        QVERIFY(w.pad->hasFocus());
        // Dragging onto another arrow neither moves the press nor reports it.
        QTest::mouseMove(w.pad, OnRight);
        QCOMPARE(w.pad->Button(), abTop);
        // Hover follows the pointer while Button keeps the arrow that was pressed.
        QCOMPARE(w.pad->Hover(), abRight);
        QTest::mouseRelease(w.pad, Qt::LeftButton, {}, OnRight);
        QCOMPARE(w.pad->Button(), abNone);
        QCOMPARE(Reported(changes), QList<TArrowButton>{abTop});
    }

    void everyPressCounts() {
        PadWindow w;
        QSignalSpy changes(w.pad, &TArrowKey::OnChange);
        QTest::mouseClick(w.pad, Qt::LeftButton, {}, OnBottom);
        QTest::mouseClick(w.pad, Qt::LeftButton, {}, OnBottom);
        // A right click reports nothing, while each left click reports, even on the same arrow
        // twice.
        QTest::mouseClick(w.pad, Qt::RightButton, {}, OnLeft);
        QCOMPARE(Reported(changes), QList<TArrowButton>({abBottom, abBottom}));
    }

    void pressBesideTheArrows() {
        PadWindow w;
        QSignalSpy changes(w.pad, &TArrowKey::OnChange);
        // (20, 20) lies on a diagonal and (2, 2) outside the hit circle, so neither is reported
        // and the focus stays on the edit.
        QTest::mouseClick(w.pad, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(w.pad, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(changes.count(), 0);
        QVERIFY(!w.pad->hasFocus());
    }

    void arrowKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("button");
        QTest::newRow("left") << int(Qt::Key_Left) << int(abLeft);
        QTest::newRow("up") << int(Qt::Key_Up) << int(abTop);
        QTest::newRow("right") << int(Qt::Key_Right) << int(abRight);
        QTest::newRow("down") << int(Qt::Key_Down) << int(abBottom);
    }
    void arrowKeys() {
        QFETCH(int, key);
        QFETCH(int, button);
        PadWindow w;
        w.pad->setFocus();
        QSignalSpy changes(w.pad, &TArrowKey::OnChange);
        // keyClick sends the press and release at once. The pressed look outlasts the release and
        // ends later, which QTRY_COMPARE polls for.
        QTest::keyClick(w.pad, Qt::Key(key));
        // Reported at once, and still drawn pressed: nothing waited inside the key press.
        QCOMPARE(Reported(changes), QList<TArrowButton>{TArrowButton(button)});
        QCOMPARE(int(w.pad->Button()), button);
        QTRY_COMPARE(w.pad->Button(), abNone);
        QCOMPARE(changes.count(), 1);
        QVERIFY(w.pad->hasFocus()); // arrow keys press arrows, they do not move the focus
    }

    void repeatedKeyReportsEachPress() {
        PadWindow w;
        w.pad->setFocus();
        QSignalSpy changes(w.pad, &TArrowKey::OnChange);
        // An automatic repeat comes sooner than the pressed look ends.
        QTest::keyPress(w.pad, Qt::Key_Up);
        QTest::keyPress(w.pad, Qt::Key_Up);
        QTest::keyPress(w.pad, Qt::Key_Right);
        QTest::keyRelease(w.pad, Qt::Key_Right);
        QCOMPARE(Reported(changes), QList<TArrowButton>({abTop, abTop, abRight}));
        QTRY_COMPARE(w.pad->Button(), abNone);
        QCOMPARE(changes.count(), 3);
    }

    void keyOnTheArrowHeldByTheMouse() {
        PadWindow w;
        QSignalSpy changes(w.pad, &TArrowKey::OnChange);
        QTest::mousePress(w.pad, Qt::LeftButton, {}, OnTop);
        // The key names the arrow the mouse already holds, so it adds no second report.
        QTest::keyClick(w.pad, Qt::Key_Up);
        QCOMPARE(Reported(changes), QList<TArrowButton>{abTop});
        QTest::mouseRelease(w.pad, Qt::LeftButton, {}, OnTop);
    }

    void keysStayInThePad() {
        PadWindow w;
        int behind = 0;
        bool shortcutFired = false;
        // Qt offers a key to window shortcuts first unless the focused widget claims it through
        // the shortcut-override event, so this shortcut shows whether the pad claims 5.
        QShortcut digit(QKeySequence(Qt::Key_5), &w.window);
        connect(&digit, &QShortcut::activated, [&] { shortcutFired = true; });
        // The filter on the window sees a key press only when the pad leaves it unaccepted and Qt
        // passes it up to the parent.
        struct Counter : QObject {
            int &count;
            explicit Counter(int &c) : count(c) {}
            bool eventFilter(QObject *, QEvent *event) override {
                count += event->type() == QEvent::KeyPress;
                return false;
            }
        } counter(behind);
        w.window.installEventFilter(&counter);
        w.pad->setFocus();
        QSignalSpy changes(w.pad, &TArrowKey::OnChange);
        QTest::keyClick(w.pad, Qt::Key_5);
        QTest::keyClick(w.pad, Qt::Key_PageUp);
        // 5 and PageUp press no arrow, yet neither reaches the window or its shortcut.
        QCOMPARE(behind, 0);
        QVERIFY(!shortcutFired);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(w.pad->Button(), abNone);
    }

    void keepsItselfSquare_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("side");
        // Starting from 81 x 81, the dimension that changed decides the side: a height of 50 gives
        // 50, and a width of 100 gives 100.
        QTest::newRow("lower") << QSize(81, 50) << 50;
        QTest::newRow("wider") << QSize(100, 81) << 100;
    }
    void keepsItselfSquare() {
        QFETCH(QSize, size);
        PadWindow w;
        w.pad->resize(size);
        QFETCH(int, side);
        QCOMPARE(w.pad->size(), QSize(side, side));
    }

    void arrowLooks() {
        // Inside the top arrow, and inside its shadow where the arrow does not cover it.
        const QPoint arrow(39, 17), shadow(46, 24), sunk(41, 21), grooveCentre(30, 30);
        PadWindow w;
        QImage idle = w.pad->grab().toImage();
        QCOMPARE(idle.pixelColor(arrow), Red);
        QCOMPARE(idle.pixelColor(shadow), QColor(Qt::black));
        QCOMPARE(idle.pixelColor(grooveCentre), QColor(Qt::white));
        // The arrow's tip is at (39, 10): above it lies the disc.
        QVERIFY(idle.pixelColor(QPoint(39, 8)) != Red);

        // Hovering lightens the arrow but leaves its black shadow in place.
        QTest::mouseMove(w.pad, OnTop);
        const QImage hovered = w.pad->grab().toImage();
        QCOMPARE(hovered.pixelColor(arrow), LightRed);
        QCOMPARE(hovered.pixelColor(shadow), QColor(Qt::black));

        // Pressed, the arrow is still drawn in LightRed at (41, 21), but no longer at its raised
        // tip.
        QTest::mousePress(w.pad, Qt::LeftButton, {}, OnTop);
        const QImage pressed = w.pad->grab().toImage();
        QCOMPARE(pressed.pixelColor(sunk), LightRed);
        QVERIFY(pressed.pixelColor(QPoint(39, 11)) != Red); // the raised arrow is gone
        QCOMPARE(pressed.pixelColor(QPoint(39, 57)), Red);  // the others stay raised
        QTest::mouseRelease(w.pad, Qt::LeftButton, {}, OnTop);
    }

    void discFollowsTheShadowColour() {
        PadWindow w;
        const QPoint body(60, 30);
        // With shading on, the maroon is mixed across the body, so only its red channel is
        // bounded.
        QVERIFY(w.pad->grab().toImage().pixelColor(body).red() > 100);
        w.pad->SetShadowColor(RGBColor(0, 0, 128));
        const QColor navy = w.pad->grab().toImage().pixelColor(body);
        QVERIFY(navy.blue() > navy.red());
        w.pad->SetShadow(false);
        // Without shading the body is filled flat in the shadow colour, so the exact value is
        // compared.
        QCOMPARE(w.pad->grab().toImage().pixelColor(body), QColor(0, 0, 128));
    }
};

VELTRANE_TEST(TestArrowKeyGeometry)
VELTRANE_TEST(TestArrowKey)

#include "tst_ArrowKey.moc"
