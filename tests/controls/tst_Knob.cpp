/*
 * Checks the knob control and the colour mixing it draws with, in three registered classes.
 * TestKnobValue and TestColorMixing call the free functions behind the knob's range, angle, key,
 * size, indicator, disc and colour rules directly. TestKnob drives a shown TKnob through QTest
 * mouse and key events and wheel events from TurnWheel, records OnChange with QSignalSpy, and
 * samples grab() pixels. Each control test builds its own KnobWindow: a 97 x 97 knob with no end
 * stops and a dot indicator, beside a line edit that holds the focus first.
 */
#include "controls/Color.h"
#include "controls/Knob.h"
#include "tests/common/TestRegistry.h"
#include "tests/common/WheelEvents.h"

#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <cmath>

namespace {

// The knob's shadow colour; the dot is expected in it, and dragging lightens it toward white.
const TColor Maroon = RGBColor(128, 0, 0);

// The point at the given distance from the centre of a control toward an angle of the dial.
QPoint PointAt(int angle, int distance, QSize size) {
    // Angles run clockwise from straight up, so x grows with the sine and y falls with the cosine.
    // For example, 90 degrees at distance 40 on 97 x 97 gives (48 + 40, 48) = (88, 48).
    const double theta = angle * M_PI / 180;
    return QPoint(size.width() / 2 + int(std::lround(distance * std::sin(theta))),
                  size.height() / 2 - int(std::lround(distance * std::cos(theta))));
}

QColor Pixel(const QImage &image, QPoint at) {
    return image.pixelColor(at);
}

int Distance(const QColor &a, const QColor &b) {
    // This is the sum of the channel differences; black to maroon (128, 0, 0) is 128.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

bool Nearer(const QColor &pixel, TColor color, TColor than) {
    // Used for smoothed rim pixels, which match neither colour exactly and are judged by which
    // colour they lie closer to.
    return Distance(pixel, ToQColor(color)) < Distance(pixel, ToQColor(than));
}

QString Name(QPoint at) {
    return QString("(%1, %2)").arg(at.x()).arg(at.y());
}

// Counts the key presses that reach a widget, whether sent to it or passed up from a child.
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        // Returning false leaves every event to its usual handling, so counting cannot change what
        // the test sees.
        return false;
    }
};

// A window with a line edit holding the focus and a panel-sized knob beside it.
struct KnobWindow {
    QWidget window;
    QLineEdit *edit = new QLineEdit(&window);
    TKnob *knob = new TKnob(&window);

    KnobWindow() {
        window.resize(300, 200);
        edit->setGeometry(0, 0, 60, 20);
        // 97 pixels square gives a radius of 48 and a centre of (48, 48), the numbers the pixel
        // tests use.
        knob->setGeometry(100, 50, 97, 97);
        knob->SetMin(0);
        // With min and max both 0 the position has no end stops, as the endless setParams rows
        // show.
        knob->SetMax(0);
        knob->SetShadow(true);
        knob->SetShadowColor(Maroon);
        knob->SetIndicatorType(itCircle);
        window.show();
        QApplication::setActiveWindow(&window);
        // The edit holds the focus so tests can check whether a press or key moves it to the knob.
        edit->setFocus();
    }
};

} // namespace

// The value, angle and key rules, driven without a window.
class TestKnobValue : public QObject {
    Q_OBJECT

private slots:
    void setParams_data() {
        QTest::addColumn<int>("oldMin");
        QTest::addColumn<int>("oldMax");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("newPosition");
        QTest::addColumn<int>("newMin");
        QTest::addColumn<int>("newMax");

        // With equal bounds the position is kept as given, whether 1000 or -1.
        QTest::newRow("endless") << 0 << 0 << 1000 << 0 << 0 << 1000 << 0 << 0;
        QTest::newRow("endless negative") << 0 << 0 << -1 << 0 << 0 << -1 << 0 << 0;
        QTest::newRow("above max") << 0 << 127 << 200 << 0 << 127 << 127 << 0 << 127;
        QTest::newRow("below min") << 0 << 127 << -5 << 0 << 127 << 0 << 0 << 127;
        QTest::newRow("inside") << 0 << 127 << 64 << 0 << 127 << 64 << 0 << 127;
        // A min above the max is lowered to 127. With both bounds equal, the position 500 is left
        // unclamped.
        QTest::newRow("min written above max")
            << 0 << 127 << 500 << 200 << 127 << 500 << 127 << 127;
        // A max below the min pulls the min down with it, to -5; 500 again stays unclamped.
        QTest::newRow("max written below min") << 0 << 127 << 500 << 0 << -5 << 500 << -5 << -5;
        QTest::newRow("both moved up") << 0 << 127 << 100 << 200 << 300 << 200 << 200 << 300;
        // Once the bounds differ again the position is clamped: 500 to 127.
        QTest::newRow("range reopened") << 127 << 127 << 500 << 0 << 127 << 127 << 0 << 127;
        // Max minus min exceeds INT_MAX here, yet -20 is still clamped up to -10.
        QTest::newRow("widest range still bounds")
            << -10 << INT_MAX << -20 << -10 << INT_MAX << -10 << -10 << INT_MAX;
    }
    void setParams() {
        QFETCH(int, oldMin);
        QFETCH(int, oldMax);
        QFETCH(int, position);
        QFETCH(int, min);
        QFETCH(int, max);
        // The third member is the position, as keyStep's {min, max, 100} shows; SetParams
        // overwrites it.
        TKnobRange range{oldMin, oldMax, 0};
        range.SetParams(position, min, max);
        QTEST(range.Position, "newPosition");
        QTEST(range.Min, "newMin");
        QTEST(range.Max, "newMax");
    }

    void positionAngle_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("angle");
        // 1000 = 2 * 360 + 280.
        QTest::newRow("1000") << 1000 << 280;
        // Negative positions wrap up into 0..359, where C++'s % would give -1.
        QTest::newRow("-1") << -1 << 359;
        QTest::newRow("-720") << -720 << 0;
        // 2147483648 = 360 * 5965232 + 128, so INT_MIN is -128 modulo 360, which is 232.
        QTest::newRow("lowest") << INT_MIN << 232;
    }
    void positionAngle() {
        QFETCH(int, position);
        QTEST(PositionAngle(position), "angle");
    }

    void pointerAngle_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("angle");
        // A 97 x 97 knob: the centre is (48, 48).
        QTest::newRow("above") << QPoint(48, 10) << 0;
        QTest::newRow("right") << QPoint(90, 48) << 90;
        QTest::newRow("below") << QPoint(48, 90) << 180;
        QTest::newRow("left") << QPoint(10, 48) << 270;
        // The centre itself has no direction; it reads as 270.
        QTest::newRow("on the centre") << QPoint(48, 48) << 270;
        QTest::newRow("level, just right") << QPoint(49, 48) << 90;
        QTest::newRow("upper right diagonal") << QPoint(58, 38) << 45;
        // (-1, -38) from the centre lies about 1.5 degrees left of up, which reads as 358.
        QTest::newRow("just left of up") << QPoint(47, 10) << 358;
        QTest::newRow("just below the centre") << QPoint(48, 49) << 180;
        // Points outside the control still get an angle, so a drag that leaves the knob keeps
        // turning it.
        QTest::newRow("outside the control") << QPoint(48, -50) << 0;
    }
    void pointerAngle() {
        QFETCH(QPoint, point);
        QTEST(PointerAngle(point, QSize(97, 97)), "angle");
    }

    void nearestPosition_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("nearest");
        // The result has the target angle and lies nearest the current position: from 350, a
        // target of 10 is 20 ahead, giving 370.
        QTest::newRow("forward across 0") << 350 << 10 << 370;
        QTest::newRow("back across 0") << 10 << 350 << -10;
        // At exactly half a turn the data follow the sign of target minus current angle. From 0 to
        // 180 this is +180. From -180 (angle 180) to 0 it is -180, giving -360.
        QTest::newRow("half turn goes clockwise") << 0 << 180 << 180;
        QTest::newRow("past half turn goes back") << 0 << 181 << -179;
        QTest::newRow("half turn back goes counter-clockwise") << -180 << 0 << -360;
        QTest::newRow("later turns") << 720 << 90 << 810;
        // -1 has angle 359, and 0 is one degree ahead.
        QTest::newRow("negative positions") << -1 << 0 << 0;
        // INT_MAX has angle 127, so 137 is 10 ahead, and INT_MAX + 10 wraps to INT_MIN + 9.
        QTest::newRow("wraps around 32 bits") << INT_MAX << 137 << INT_MIN + 9;
    }
    void nearestPosition() {
        QFETCH(int, position);
        QFETCH(int, angle);
        QTEST(NearestPosition(position, angle), "nearest");
    }

    void keyStep_data() {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position"); // -1: the key is not used
        // Position 100, page size 10.
        QTest::newRow("page up") << 0 << 0 << int(Qt::Key_PageUp) << 110;
        QTest::newRow("page down") << 0 << 0 << int(Qt::Key_PageDown) << 90;
        // With no end stops, Home and End both give 0.
        QTest::newRow("home endless") << 0 << 0 << int(Qt::Key_Home) << 0;
        QTest::newRow("end endless") << 0 << 0 << int(Qt::Key_End) << 0;
        QTest::newRow("home") << 20 << 127 << int(Qt::Key_Home) << 20;
        QTest::newRow("end") << 20 << 127 << int(Qt::Key_End) << 127;
        QTest::newRow("left") << 0 << 0 << int(Qt::Key_Left) << 99;
        QTest::newRow("down") << 0 << 0 << int(Qt::Key_Down) << 99;
        QTest::newRow("up") << 0 << 0 << int(Qt::Key_Up) << 101;
        QTest::newRow("right") << 0 << 0 << int(Qt::Key_Right) << 101;
        QTest::newRow("digit") << 0 << 0 << int(Qt::Key_5) << -1;
        QTest::newRow("enter") << 0 << 0 << int(Qt::Key_Return) << -1;
    }
    void keyStep() {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, key);
        QFETCH(int, position);
        // An empty optional marks a key the knob does not use; the page size is 10.
        const auto step = KnobKeyStep(key, TKnobRange{min, max, 100}, 10);
        QCOMPARE(step.value_or(-1), position);
    }

    void squareSide_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("side");
        // A stored side of 0 means there is none yet, so the new square size is taken as it is.
        QTest::newRow("first size") << 0 << QSize(40, 40) << 40;
        QTest::newRow("height shrinks") << 97 << QSize(97, 60) << 60;
        QTest::newRow("width grows") << 97 << QSize(120, 97) << 120;
        // When one dimension grows and the other shrinks, the grown one wins: 60 x 120 from 97
        // gives 120.
        QTest::newRow("one grows, one shrinks") << 97 << QSize(60, 120) << 120;
        QTest::newRow("unchanged") << 97 << QSize(97, 97) << 97;
    }
    void squareSide() {
        QFETCH(int, stored);
        QFETCH(QSize, size);
        QTEST(SquareSide(stored, size), "side");
    }

    void indicatorPoint_data() {
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("inset");
        QTest::addColumn<QPoint>("point");
        // R = 48, the panel's 97 x 97 knob.
        QTest::newRow("dot at 0") << 0 << 12 << QPoint(48, 12);
        // The point lies at R - inset = 36 from (48, 48): at 90 degrees that is (84, 48).
        QTest::newRow("dot at 90") << 90 << 12 << QPoint(84, 48);
        // 36 * sin 45 is about 25.46, which becomes 25, giving (48 + 25, 48 - 25).
        QTest::newRow("dot at 45") << 45 << 12 << QPoint(73, 23);
        QTest::newRow("line end at 0") << 0 << 5 << QPoint(48, 5);
        QTest::newRow("line end at 90") << 90 << 5 << QPoint(91, 48);
    }
    void indicatorPoint() {
        QFETCH(int, angle);
        QFETCH(int, inset);
        QTEST(IndicatorPoint(48, angle, inset), "point");
    }

    void insideDisc_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("inside");
        QTest::newRow("centre") << QPoint(48, 48) << true;
        // (48, 0) is exactly 48 from the centre, so the edge counts as inside.
        QTest::newRow("top edge") << QPoint(48, 0) << true;
        QTest::newRow("corner") << QPoint(2, 2) << false;
        // (12, 12) is 36 * sqrt 2, about 50.9, from the centre, beyond 48; (16, 16) at about 45.3
        // lies inside.
        QTest::newRow("near corner") << QPoint(12, 12) << false;
        QTest::newRow("inside the diagonal") << QPoint(16, 16) << true;
    }
    void insideDisc() {
        QFETCH(QPoint, point);
        QTEST(InsideDisc(point, QSize(97, 97)), "inside");
    }
};

// Colour and rectangle mixing that the knob and the arrow pad draw with.
class TestColorMixing : public QObject {
    Q_OBJECT

private slots:
    void mixColor_data() {
        QTest::addColumn<quint32>("from");
        QTest::addColumn<quint32>("to");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("i");
        QTest::addColumn<quint32>("mixed");
        QTest::newRow("maroon 70% to white")
            << Maroon << clWhite << 100 << 70 << RGBColor(216, 178, 178);
        QTest::newRow("start") << Maroon << clWhite << 48 << 0 << Maroon;
        QTest::newRow("end") << Maroon << clWhite << 48 << 48 << clWhite;
        // Red is 255 - 255 / 3 = 170, green 100 - 33 = 67, and blue 10 - 3 = 7: each step is
        // truncated toward zero, not floored.
        QTest::newRow("downward truncates toward zero")
            << RGBColor(255, 100, 10) << clBlack << 3 << 1 << RGBColor(170, 67, 7);
    }
    void mixColor() {
        QFETCH(quint32, from);
        QFETCH(quint32, to);
        QFETCH(int, n);
        QFETCH(int, i);
        QTEST(MixColor(from, to, n, i), "mixed");
    }

    void interpolateRect_data() {
        QTest::addColumn<int>("i");
        QTest::addColumn<QRect>("rect");
        // From the shaded disc's outline (2, 2, 95, 95) toward the point (32, 32) of a 97 x 97
        // control in 48 steps; the lower-right coordinates move by negative amounts.
        QTest::newRow("first") << 0 << QRect(QPoint(2, 2), QPoint(94, 94));
        // The left edge is 2 + 30 * 24 / 48 = 17. The right edge is 94 + (31 - 94) * 24 / 48 = 94
        // - 31 = 63, with -31.5 truncated toward zero. The target's right() is 31.
        QTest::newRow("halfway") << 24 << QRect(QPoint(17, 17), QPoint(63, 63));
        QTest::newRow("last") << 48 << QRect(32, 32, 0, 0);
    }
    void interpolateRect() {
        QFETCH(int, i);
        const QRect from(QPoint(2, 2), QPoint(94, 94)); // right and bottom 95, exclusive
        const QRect to(32, 32, 0, 0);
        // The interpolation runs in 48 steps, from i = 0 to i = 48.
        QTEST(InterpolateRect(from, to, 48, i), "rect");
    }
};

// The knob as a control: events, mouse, keyboard, size and painting.
class TestKnob : public QObject {
    Q_OBJECT

private slots:
    void onChangeAfterEveryAssignment() {
        TKnob knob;
        QList<int> seen;
        connect(&knob, &TKnob::OnChange, &knob, [&](TKnob *sender) {
            QCOMPARE(sender, &knob);
            seen << sender->Position();
        });
        knob.SetPosition(200); // stored before the event: clamped to the default 0..127
        knob.SetPosition(127); // unchanged, still reported
        // Changing a bound reports too, though 127 stays. Once both bounds are 0 there are no end
        // stops, so 1000 is kept.
        knob.SetMin(0);
        knob.SetMax(0);
        knob.SetPosition(1000);
        QCOMPARE(seen, QList<int>({127, 127, 127, 127, 1000}));
    }

    void lineColorIgnoresButtonFace() {
        TKnob knob;
        QCOMPARE(knob.LineColor(), clActiveCaption);
        // Button face is ignored as a line colour; the previous colour stays.
        knob.SetLineColor(clBtnFace);
        QCOMPARE(knob.LineColor(), clActiveCaption);
        knob.SetLineColor(Maroon);
        QCOMPARE(knob.LineColor(), Maroon);
    }

    void dragTurnsByAngle_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("pressAngle");
        QTest::addColumn<int>("moveAngle");
        QTest::addColumn<int>("end");
        QTest::newRow("across 0 clockwise") << 350 << 350 << 10 << 370;
        QTest::newRow("across 0 counter-clockwise") << 10 << 10 << 350 << -10;
        // The press turns the knob straight to the pressed angle, 90. The move then goes on from
        // there to 180.
        QTest::newRow("press turns to the pointer") << 0 << 90 << 180 << 180;
        QTest::newRow("more than half a turn back") << 0 << 0 << 181 << -179;
    }
    void dragTurnsByAngle() {
        QFETCH(int, start);
        QFETCH(int, pressAngle);
        QFETCH(int, moveAngle);
        KnobWindow w;
        TKnob *knob = w.knob;
        knob->SetPosition(start);
        const QPoint pressAt = PointAt(pressAngle, 40, knob->size());
        const QPoint moveTo = PointAt(moveAngle, 40, knob->size());
        // This checks that PointAt's rounding lands exactly on the intended angle, so the expected
        // ends do not depend on rounding.
        QCOMPARE(PointerAngle(moveTo, knob->size()), moveAngle);
        QSignalSpy changes(knob, &TKnob::OnChange);

        QTest::mousePress(knob, Qt::LeftButton, {}, pressAt);
        QVERIFY(knob->Dragging());
        QVERIFY(knob->hasFocus());
        QCOMPARE(changes.count(), 1); // the press assigns, changed or not
        QCOMPARE(knob->Position(), NearestPosition(start, pressAngle));

        QTest::mouseMove(knob, moveTo);
        QTEST(knob->Position(), "end");
        QTest::mouseRelease(knob, Qt::LeftButton, {}, moveTo);
        QTEST(knob->Position(), "end");
        QVERIFY(!knob->Dragging());
        QCOMPARE(changes.count(), 2); // the release finds the position already there
    }

    void secondDragFollowsFromItsStart() {
        KnobWindow w;
        const QSize size = w.knob->size();
        QTest::mousePress(w.knob, Qt::LeftButton, {}, PointAt(80, 40, size));
        QTest::mouseMove(w.knob, PointAt(90, 40, size));
        QTest::mouseRelease(w.knob, Qt::LeftButton, {}, PointAt(90, 40, size));
        // The second press jumps to its own angle, 45, without keeping any offset from the first
        // drag.
        QTest::mousePress(w.knob, Qt::LeftButton, {}, PointAt(45, 40, size));
        QCOMPARE(w.knob->Position(), 45);
        // Back to where the first drag ended: the knob follows at once.
        QTest::mouseMove(w.knob, PointAt(90, 40, size));
        QCOMPARE(w.knob->Position(), 90);
        QTest::mouseRelease(w.knob, Qt::LeftButton, {}, PointAt(90, 40, size));
    }

    void pressBesideTheDiscDoesNothing() {
        KnobWindow w;
        QSignalSpy changes(w.knob, &TKnob::OnChange);
        // (2, 2) lies outside the disc, so the press starts no drag and takes no focus.
        QTest::mousePress(w.knob, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!w.knob->Dragging());
        QVERIFY(!w.knob->hasFocus());
        QCOMPARE(changes.count(), 0);
        QTest::mouseRelease(w.knob, Qt::LeftButton, {}, QPoint(2, 2));
    }

    void rightButtonDoesNotTurn() {
        KnobWindow w;
        QSignalSpy changes(w.knob, &TKnob::OnChange);
        // A left press at (90, 48) would turn the knob to 90; the right button is ignored.
        QTest::mouseClick(w.knob, Qt::RightButton, {}, QPoint(90, 48));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(w.knob->Position(), 0);
    }

    void losingFocusEndsTheDrag() {
        KnobWindow w;
        // (48, 10) is inside the disc, at angle 0.
        QTest::mousePress(w.knob, Qt::LeftButton, {}, QPoint(48, 10));
        QVERIFY(w.knob->Dragging());
        w.edit->setFocus();
        QVERIFY(!w.knob->Dragging());
        // The release after the drag has ended must change nothing.
        QTest::mouseRelease(w.knob, Qt::LeftButton, {}, QPoint(48, 10));
    }

    void keyboardSteps_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("events");
        // Position 100, page size 10, no end stops.
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 110 << 1;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 90 << 1;
        // With no end stops, Home and End both give 0.
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << 1;
        QTest::newRow("end") << int(Qt::Key_End) << 0 << 1;
        QTest::newRow("left") << int(Qt::Key_Left) << 99 << 1;
        QTest::newRow("down") << int(Qt::Key_Down) << 99 << 1;
        QTest::newRow("up") << int(Qt::Key_Up) << 101 << 1;
        QTest::newRow("right") << int(Qt::Key_Right) << 101 << 1;
        // A key the knob does not use reports nothing.
        QTest::newRow("digit") << int(Qt::Key_5) << 100 << 0;
    }
    void keyboardSteps() {
        QFETCH(int, key);
        KnobWindow w;
        w.knob->SetPageSize(10);
        w.knob->SetPosition(100);
        w.knob->setFocus();
        QSignalSpy changes(w.knob, &TKnob::OnChange);
        QTest::keyClick(w.knob, Qt::Key(key));
        QTEST(w.knob->Position(), "position");
        QTEST(int(changes.count()), "events");
        QVERIFY(w.knob->hasFocus()); // arrow keys turn the knob, they do not move the focus
    }

    void keysStayInTheKnob() {
        KnobWindow w;
        KeyCounter behind;
        w.window.installEventFilter(&behind);
        bool shortcutFired = false;
        QShortcut digit(QKeySequence(Qt::Key_5), &w.window);
        connect(&digit, &QShortcut::activated, [&] { shortcutFired = true; });
        w.knob->setFocus();

        // 5 and A are unused, yet they reach neither the window's filter nor its shortcut; Up
        // still steps the knob to 1.
        QTest::keyClick(w.knob, Qt::Key_5);
        QTest::keyClick(w.knob, Qt::Key_A);
        QTest::keyClick(w.knob, Qt::Key_Up);
        QCOMPARE(behind.presses, 0);
        QVERIFY(!shortcutFired);
        QCOMPARE(w.knob->Position(), 1);
    }

    // A notch of the wheel is one step, through Position and OnChange as a drag's step; finer
    // wheels add up to notches, and a turn back drops the part of a notch kept.
    void wheelSteps_data() {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("events");
        // Position 100.
        QTest::newRow("a notch away") << QList<int>{120} << 101 << 1;
        QTest::newRow("a notch toward the user") << QList<int>{-120} << 99 << 1;
        // A single event carrying two notches steps twice but reports only once.
        QTest::newRow("two notches at once") << QList<int>{240} << 102 << 1;
        QTest::newRow("thirds of a notch") << QList<int>{40, 40, 40} << 101 << 1;
        QTest::newRow("part of a notch alone") << QList<int>{119} << 100 << 0;
        // 100 + 100 makes one notch with 80 kept over, and the 40 completes a second.
        QTest::newRow("the rest is kept") << QList<int>{100, 100, 40} << 102 << 2;
        // The turn back drops the kept 100 and keeps -100 instead, so nothing moves.
        QTest::newRow("back the other way") << QList<int>{100, -100} << 100 << 0;
        // -100 and -20 make -120, one step down to 99.
        QTest::newRow("then on that way") << QList<int>{100, -100, -20} << 99 << 1;
        // This is thirty deltas of 8, 240 in all: two notches, each reported.
        QTest::newRow("touchpad") << QList<int>(30, 8) << 102 << 2;
    }
    void wheelSteps() {
        QFETCH(QList<int>, deltas);
        KnobWindow w;
        w.knob->SetPosition(100);
        QSignalSpy changes(w.knob, &TKnob::OnChange);
        for (int delta : deltas)
            QVERIFY(TurnWheel(w.knob, QPoint(48, 48), delta));
        QTEST(w.knob->Position(), "position");
        QTEST(int(changes.count()), "events");
        // The wheel turns the knob under the pointer; the focus stays where it was.
        QVERIFY(w.edit->hasFocus());
    }

    // The hand's direction counts: natural scrolling reports it the other way round, and a
    // wheel tilted to the right turns the knob up.
    void wheelDirection_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("position");
        QTest::newRow("away") << 120 << false << int(Qt::Vertical) << 1;
        // Natural scrolling reverses the reported delta, so -120 inverted still means away from
        // the user and steps up.
        QTest::newRow("away, natural scrolling") << -120 << true << int(Qt::Vertical) << 1;
        // Tilted, a delta of -120 steps up and +120 steps down.
        QTest::newRow("tilted right") << -120 << false << int(Qt::Horizontal) << 1;
        QTest::newRow("tilted left") << 120 << false << int(Qt::Horizontal) << -1;
    }
    void wheelDirection() {
        QFETCH(int, delta);
        QFETCH(bool, inverted);
        QFETCH(int, orientation);
        KnobWindow w;
        TurnWheel(w.knob, QPoint(48, 48), delta, inverted, Qt::Orientation(orientation));
        QTEST(w.knob->Position(), "position");
    }

    // A disabled knob takes no wheel: no step, and no part of a notch kept for afterwards.
    void disabledKnobTakesNoWheel() {
        KnobWindow w;
        QSignalSpy changes(w.knob, &TKnob::OnChange);
        QVERIFY(TurnWheel(w.knob, QPoint(48, 48), 100));
        w.knob->setEnabled(false);
        // The event is not checked for acceptance; this turn only must not move the knob or add to
        // the kept 100.
        TurnWheel(w.knob, QPoint(48, 48), 120);
        // A disabled knob's Step neither moves nor reports.
        w.knob->Step(1);
        QCOMPARE(changes.count(), 0);
        w.knob->setEnabled(true);
        // Had the earlier 100 been kept, this 100 would complete a notch; no event shows it was
        // dropped.
        QVERIFY(TurnWheel(w.knob, QPoint(48, 48), 100));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(w.knob->Position(), 0);
    }

    // Steps wrap around the ends of the position's range as the panel's difference expects.
    void stepWraps() {
        KnobWindow w;
        w.knob->SetPosition(INT_MAX);
        // INT_MAX + 2 wraps to INT_MIN + 1.
        w.knob->Step(2);
        QCOMPARE(w.knob->Position(), INT_MIN + 1);
    }

    void keepsItselfSquare_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("side");
        QTest::newRow("shorter") << QSize(97, 60) << 60;
        QTest::newRow("wider") << QSize(120, 97) << 120;
    }
    void keepsItselfSquare() {
        QFETCH(QSize, size);
        KnobWindow w;
        const QPoint topLeft = w.knob->pos();
        w.knob->resize(size);
        QFETCH(int, side);
        QCOMPARE(w.knob->size(), QSize(side, side));
        // Squaring keeps the top-left corner where it was.
        QCOMPARE(w.knob->pos(), topLeft);
    }

    void dotStandsAtTheAngle_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QPoint>("centre");
        // The dot stands 36 from the centre, R 48 less the inset of 12.
        QTest::newRow("0") << 0 << QPoint(48, 12);
        QTest::newRow("90") << 90 << QPoint(84, 48);
        QTest::newRow("45") << 45 << QPoint(73, 23);
        // IndicatorPoint gives the centre for angles whose rounding the data do not spell out.
        QTest::newRow("endless 1000 is 280") << 1000 << IndicatorPoint(48, 280, 12);
        QTest::newRow("-1 is 359") << -1 << IndicatorPoint(48, 359, 12);
    }
    void dotStandsAtTheAngle() {
        QFETCH(int, position);
        QFETCH(QPoint, centre);
        KnobWindow w;
        w.knob->SetPosition(position);
        const QImage image = w.knob->grab().toImage();
        const QColor maroon = ToQColor(Maroon);
        // Five points, the centre and four diagonal neighbours 2 away, show the dot is wider than
        // a few pixels. (96, 96) - centre mirrors the centre through (48, 48).
        for (QPoint d : {QPoint(0, 0), QPoint(-2, -2), QPoint(2, 2), QPoint(-2, 2), QPoint(2, -2)})
            QCOMPARE(Pixel(image, centre + d), maroon);
        // The same spot on the far side of the disc has no dot.
        QVERIFY(Pixel(image, QPoint(96, 96) - centre) != maroon);
    }

    void dotLightensWhileDragged() {
        KnobWindow w;
        QTest::mousePress(w.knob, Qt::LeftButton, {}, QPoint(48, 10));
        // (216, 178, 178) is maroon mixed 70 of 100 steps toward white, as in the mixColor row.
        // The press at angle 0 leaves the dot at (48, 12).
        QCOMPARE(Pixel(w.knob->grab().toImage(), QPoint(48, 12)), QColor(216, 178, 178));
        QTest::mouseRelease(w.knob, Qt::LeftButton, {}, QPoint(48, 10));
        QCOMPARE(Pixel(w.knob->grab().toImage(), QPoint(48, 12)), ToQColor(Maroon));
    }

    void lineRunsAlongTheRadius_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QPoint>("onLine");
        QTest::addColumn<QPoint>("offLine");
        // At 0 the line covers y = 8 but not y = 16. At 90 it covers x = 88 = 96 - 8 but not 80 =
        // 96 - 16.
        QTest::newRow("0") << 0 << QPoint(48, 8) << QPoint(48, 16);
        QTest::newRow("90") << 90 << QPoint(88, 48) << QPoint(80, 48);
    }
    void lineRunsAlongTheRadius() {
        QFETCH(int, position);
        QFETCH(QPoint, onLine);
        QFETCH(QPoint, offLine);
        KnobWindow w;
        w.knob->SetIndicatorType(itLine);
        w.knob->SetLineColor(RGBColor(0, 255, 0));
        w.knob->SetPosition(position);
        const QImage image = w.knob->grab().toImage();
        QCOMPARE(Pixel(image, onLine), QColor(0, 255, 0));
        // The pixel one step down and right of the line shows the button highlight colour.
        QCOMPARE(Pixel(image, onLine + QPoint(1, 1)), ToQColor(clBtnHighlight)); // light edge
        QVERIFY(Pixel(image, offLine) != QColor(0, 255, 0));
    }

    void rimShowsFocusAndState_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<quint32>("upperLeft");
        QTest::addColumn<quint32>("lowerRight");
        // Focus darkens the upper-left arc to black; disabled, both arcs are button shadow.
        QTest::newRow("idle") << true << false << clBtnShadow << clBlack;
        QTest::newRow("focused") << true << true << clBlack << clBlack;
        QTest::newRow("disabled") << false << false << clBtnShadow << clBtnShadow;
    }
    void rimShowsFocusAndState() {
        QFETCH(bool, enabled);
        QFETCH(bool, focused);
        QFETCH(quint32, upperLeft);
        QFETCH(quint32, lowerRight);
        KnobWindow w;
        w.knob->setEnabled(enabled);
        if (focused)
            w.knob->setFocus();
        QCOMPARE(w.knob->hasFocus(), focused);
        // The rim is one smoothed pixel wide: its pixels are nearer to the colour drawn there
        // than to the other.
        const QImage image = w.knob->grab().toImage();
        // Each pixel is weighed against the other of the two rim colours, so only the nearer one
        // has to match.
        const auto other = [](quint32 c) { return c == clBlack ? clBtnShadow : clBlack; };
        // These points lie on the upper-left arc, just left of the top and just above the left.
        for (QPoint at : {QPoint(45, 0), QPoint(0, 45)})
            QVERIFY2(Nearer(Pixel(image, at), upperLeft, other(upperLeft)), qPrintable(Name(at)));
        // These points lie on the lower-right arc, mirrored through the centre.
        for (QPoint at : {QPoint(51, 96), QPoint(96, 51)})
            QVERIFY2(Nearer(Pixel(image, at), lowerRight, other(lowerRight)), qPrintable(Name(at)));
    }

    void shadingFollowsTheColour() {
        KnobWindow w;
        const QPoint body(70, 70);
        const QColor before = Pixel(w.knob->grab().toImage(), body);
        w.knob->SetShadowColor(RGBColor(0, 0, 128));
        const QColor after = Pixel(w.knob->grab().toImage(), body);
        // Maroon shading leaves the body reddish.
        QVERIFY(before.red() > before.blue());
        QVERIFY(after.blue() > after.red()); // the cached disc was drawn again
        w.knob->SetShadow(false);
        // Without shading, the body shows the flat shadow colour exactly.
        QCOMPARE(Pixel(w.knob->grab().toImage(), body), QColor(0, 0, 128));
    }
};

// The runner executes classes in name order, not in the order they are registered here.
VELTRANE_TEST(TestKnobValue)
VELTRANE_TEST(TestColorMixing)
VELTRANE_TEST(TestKnob)

#include "tst_Knob.moc"
