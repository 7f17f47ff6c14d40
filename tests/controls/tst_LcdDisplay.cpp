/*
 * Checks a seven-segment LCD control and its free helpers: the cell model TLcdReadout, the painted
 * face, colour schemas, unit symbols, which setters repaint, cell drawing on dense screens, and
 * the mouse, wheel and screen-reader text. The namespace helpers read a picture back as text. They
 * sample the centre of each segment polygon at the places LcdLayOutDigits gives, so each test
 * compares a short string instead of pixels. Those readers need lit and unlit colours that differ,
 * so the tests set up displays with SetUpLikePanel, which picks csGreen. TestLcdDisplay covers the
 * model and the drawing, and TestLcdDisplayPointer covers the input and the readout text.
 */
#include "controls/LcdDisplay.h"
#include "tests/common/TestRegistry.h"
#include "tests/common/WheelEvents.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <limits>

namespace {

// The segments each character lights, in the order top, upper left, upper right, middle,
// lower left, lower right, bottom: how a reader of the display tells the cells apart.
const char *SegmentsOf(char c) {
    // Only the twelve characters a readout can hold have a pattern here.
    switch (c) {
    case '0':
        return "1110111";
    case '1':
        return "0010010";
    case '2':
        return "1011101";
    case '3':
        return "1011011";
    case '4':
        return "0111010";
    case '5':
        return "1101011";
    case '6':
        return "1101111";
    case '7':
        return "1010010";
    case '8':
        return "1111111";
    case '9':
        return "1111011";
    case ' ':
        return "0000000";
    case '-':
        return "0001000";
    }
    // Any other character has no pattern; CharOfSegments only asks about the twelve it lists.
    return nullptr;
}

// Compares a sampled pattern with each known character's pattern in turn, so a pattern holding a
// '?' or matching no character yields '?'.
char CharOfSegments(const QByteArray &segments) {
    // A QByteArray's size leaves out the terminating null, so the loop visits exactly the twelve
    // characters.
    for (char c : QByteArray("0123456789 -"))
        if (segments == SegmentsOf(c))
            return c;
    return '?';
}

// The cells of a readout as text: the digit, ' ' for the blank cell, '-' for the minus sign.
QString ReadoutText(const TLcdReadout &readout) {
    // Positions run from 1 at the left, so the string reads in the same order as the display; with
    // zero or negative NumDigits the loop never runs and the text is empty.
    QString text;
    for (int position = 1; position <= readout.NumDigits(); ++position) {
        // Cells 0 to 9 are digits and become '0' + cell; LcdBlankCell and LcdMinusCell are the two
        // special values.
        const int cell = readout.Cell(position);
        text += cell == LcdBlankCell   ? QChar(' ')
                : cell == LcdMinusCell ? QChar('-')
                                       : QChar('0' + cell);
    }
    return text;
}

QColor Colour(TColor color) {
    return ToQColor(color);
}

// Scales logical coordinates by the image's device pixel ratio before reading. For example, (10,
// 5) on a ratio-2 grab reads device pixel (20, 10), so the same logical points work on dense
// screens.
QColor PixelAt(const QImage &image, QPoint logical) {
    return image.pixelColor((QPointF(logical) * image.devicePixelRatio()).toPoint());
}

// The centre is relative to the cell's top-left corner and is the middle of the polygon's bounding
// box.
QPoint SegmentCentre(int segment, int w, int h, int lineWidth) {
    return LcdSegmentPolygon(segment, w, h, lineWidth).boundingRect().center();
}

// Recomputes the layout from the same inputs the control has: its size, digit count and geometry,
// and the width of the symbol block in its symbol font. Samples then land where the control
// paints.
TLcdDigitLayout LayoutOf(const TLcdDisplay &display) {
    return LcdLayOutDigits(display.width(), display.height(), display.NumDigits(),
                           display.DigitWidth(), display.DigitHeight(), display.DigitLineWidth(),
                           LcdSymbolBlockWidth(QFontMetrics(display.SymbolFont())));
}

// Reads a display as a person would, from its picture: per position the character its seven
// segments show ('?' for a mix of colours that is no cell), followed by '.' when its point is lit
// and by '?' when the point square is neither lit nor unlit.
QString ReadDigits(TLcdDisplay &display, const QImage &image) {
    const QColor lightOn = Colour(display.LightOnColor());
    const QColor lightOff = Colour(display.LightOffColor());
    const int w = display.DigitWidth(), h = display.DigitHeight(), L = display.DigitLineWidth();
    const TLcdDigitLayout layout = LayoutOf(display);
    QString text;
    for (int position = 1; position <= display.NumDigits(); ++position) {
        // Each cell's top-left is Left plus (position - 1) pitches, and all cells share one Top.
        const QPoint cell(layout.Left + (position - 1) * layout.Pitch, layout.Top);
        QByteArray segments;
        for (int segment = 0; segment < LcdSegmentCount; ++segment) {
            const QColor colour = PixelAt(image, cell + SegmentCentre(segment, w, h, L));
            // A pixel in neither colour, such as the background or a blended edge, gives '?', so a
            // cell drawn at the wrong place cannot pass as a digit.
            segments += colour == lightOn ? '1' : colour == lightOff ? '0' : '?';
        }
        text += QChar(CharOfSegments(segments));
        // The point square lies right of the cell with a 2-pixel gap, centred in the band of the
        // bottom line. For the panel geometry (w 22, h 40, L 6) that is (27, 37) from the cell's
        // corner. An unlit point adds nothing, so unlit points do not show in the text.
        const QColor point = PixelAt(image, cell + QPoint(w + 2 + L / 2, h - L + L / 2));
        if (point == lightOn)
            text += '.';
        else if (point != lightOff)
            text += '?';
    }
    return text;
}

// As drawn afresh.
QString ReadDigits(TLcdDisplay &display) {
    // grab() paints the widget anew into a pixmap, whatever the screen currently shows.
    return ReadDigits(display, display.grab().toImage());
}

// As the screen shows the display, a window of its own, after the paints asked for so far.
QString ReadDigitsOnScreen(TLcdDisplay &display) {
    // Delivers the pending paint events first, so the capture includes every update asked for;
    // callers wrap this in QTRY_COMPARE to wait for the screen.
    QCoreApplication::processEvents();
    QImage image = display.screen()->grabWindow(display.winId()).toImage();
    // grabWindow returns device pixels with no ratio set; giving the image the widget's ratio lets
    // PixelAt map logical points onto it.
    image.setDevicePixelRatio(display.devicePixelRatioF());
    return ReadDigits(display, image);
}

// Which symbols a display shows lit, read from the ink inside each symbol's text cell. Needs a
// display whose lit, unlit and background colours are pure blue, pure red and black, so that
// every pixel tells which colour of text covers it.
QString ReadSymbols(TLcdDisplay &display) {
    const QImage image = display.grab().toImage();
    // The symbol places depend on the symbol font, the control's width and the digits' top, as in
    // the control's own layout.
    const auto places =
        LcdPlaceSymbols(QFontMetrics(display.SymbolFont()), display.width(), LayoutOf(display).Top);
    QString lit;
    for (const TLcdSymbolPlace &place : places) {
        // These are sums of 0 to 255 channel values over every pixel of a symbol's rectangle, so
        // they are 64-bit.
        qint64 litInk = 0, unlitInk = 0;
        for (int y = place.Rect.top(); y <= place.Rect.bottom(); ++y)
            for (int x = place.Rect.left(); x <= place.Rect.right(); ++x) {
                const QColor colour = PixelAt(image, QPoint(x, y));
                // With a black background, blue shows lit ink and red shows unlit ink, and blended
                // edges add to both in proportion.
                litInk += colour.blue();
                unlitInk += colour.red();
            }
        // A symbol counts as lit when its blue exceeds eight times its red, and as unlit when its
        // red exceeds eight times its blue. Anything in between is '?', and that includes a cell
        // with no ink at all (0 and 0).
        if (litInk > 8 * unlitInk)
            lit += place.Text + ' ';
        else if (unlitInk <= 8 * litInk)
            lit += "? ";
    }
    // Symbols are joined by single spaces in the order LcdPlaceSymbols returns them, and trimming
    // drops the last space.
    return lit.trimmed();
}

// A display set up like the panel's: 65 pixels high, digits 40 by 22 with lines 6 wide, green.
void SetUpLikePanel(TLcdDisplay &display, int numDigits, int width) {
    // Sizes 22, 40 and 6 match the constants that schemas() and userDefinedRebuildsCells() pass to
    // SegmentCentre.
    display.resize(width, 65);
    display.SetDigitHeight(40);
    display.SetDigitWidth(22);
    display.SetDigitLineWidth(6);
    display.SetNumDigits(numDigits);
    display.SetColorSchema(csGreen);
}

using LcdAction = std::function<void(TLcdDisplay &)>;

} // namespace

// Lets a std::function be a QTest data column, as used by repaint_data().
Q_DECLARE_METATYPE(LcdAction)

class TestLcdDisplay : public QObject {
    Q_OBJECT

private slots:
    // Which cell each position shows, apart from any drawing.
    void readout_data() {
        // In these rows, neededDigits both pads with zeros to that many digits and places the
        // cursor at that digit, counted from the right. When cursorShown is false, that cell is
        // blank.
        QTest::addColumn<int>("numDigits");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("neededDigits");
        QTest::addColumn<int>("decimalPoint");
        QTest::addColumn<bool>("cursorShown");
        QTest::addColumn<QString>("cells");

        QTest::newRow("zero") << 6 << qint64(0) << 0 << 0 << true << "     0";
        // Five positions, with zeros padded to 2 digits ("05"), the minus just in front and the
        // point at position 4.
        QTest::newRow("minus zero point five") << 5 << qint64(-5) << 2 << 4 << true << "  -05";
        QTest::newRow("a megahertz") << 9 << qint64(1000000) << 2 << 0 << true << "  1000000";
        // Needed 2 puts the cursor on position 8 of 9, the one blanked here.
        QTest::newRow("megahertz, cursor blank")
            << 9 << qint64(1000000) << 2 << 0 << false << "  10000 0";
        QTest::newRow("needed zeros") << 9 << qint64(5) << 3 << 0 << true << "      005";
        // Needed 3 pads to "005", and the hidden cursor blanks the third digit from the right, the
        // padded zero.
        QTest::newRow("needed zero blank") << 9 << qint64(5) << 3 << 0 << false << "       05";
        // Only the last numDigits digits fit.
        QTest::newRow("too many digits") << 3 << qint64(12345) << 0 << 0 << true << "345";
        // The minus sign takes the first position in place of the digit '1'.
        QTest::newRow("minus over the first digit")
            << 5 << qint64(-12345) << 0 << 0 << true << "-2345";
        QTest::newRow("phase") << 9 << qint64(-1800) << 2 << 8 << true << "    -1800";
        // A point at position 1 pulls zeros into every position from the point to the end.
        QTest::newRow("point in front of the digits")
            << 5 << qint64(5) << 0 << 1 << true << "00005";
        // A point beyond the positions adds no zeros, and the check in readout() finds no lit
        // point.
        QTest::newRow("point beyond the positions")
            << 5 << qint64(42) << 0 << 12 << true << "   42";
        QTest::newRow("negative point") << 5 << qint64(42) << 0 << -3 << true << "00042";
        QTest::newRow("cursor on the minus, shown") << 5 << qint64(-5) << 5 << 0 << true << "-0005";
        QTest::newRow("cursor on the minus, blank")
            << 5 << qint64(-5) << 5 << 0 << false << " 0005";
        // The cursor lies beyond the five positions, so nothing blanks, although the zeros still
        // fill every position.
        QTest::newRow("needed beyond positions never blinks")
            << 5 << qint64(42) << 7 << 0 << false << "00042";
        QTest::newRow("needed 0 never blinks") << 6 << qint64(0) << 0 << 0 << false << "     0";
        QTest::newRow("needed below 0 never blinks")
            << 6 << qint64(42) << -1 << 0 << false << "    42";
        // The most negative int as needed digits must neither pad nor blank.
        QTest::newRow("extreme needed digits")
            << 4 << qint64(7) << std::numeric_limits<int>::min() << 0 << false << "   7";
        // The row checks that the digits of a value with no positive counterpart in qint64 still
        // come out: the last eight digits of 9223372036854775808, with the minus over the first
        // position.
        QTest::newRow("most negative value")
            << 9 << std::numeric_limits<qint64>::min() << 0 << 0 << true << "-54775808";
        // The last four digits of 9223372036854775807.
        QTest::newRow("most positive value")
            << 4 << std::numeric_limits<qint64>::max() << 0 << 0 << true << "5807";
        // With no positions, or a negative count, the readout has no cells.
        QTest::newRow("no positions") << 0 << qint64(12) << 2 << 1 << true << "";
        QTest::newRow("negative positions") << -3 << qint64(12) << 2 << 1 << true << "";
    }
    void readout() {
        QFETCH(int, numDigits);
        QFETCH(qint64, value);
        QFETCH(int, neededDigits);
        QFETCH(int, decimalPoint);
        QFETCH(bool, cursorShown);
        QFETCH(QString, cells);
        // Arguments in order: positions, value, needed digits, point position, cursor shown.
        const TLcdReadout readout(numDigits, value, neededDigits, decimalPoint, cursorShown);
        QCOMPARE(ReadoutText(readout), cells);
        // Exactly one position has its point lit, the one equal to decimalPoint; 0 and
        // out-of-range points light none.
        for (int position = 1; position <= numDigits; ++position)
            QCOMPARE(readout.PointLit(position), position == decimalPoint);
    }

    // The panel's displays, read from their pictures.
    void face_data() {
        // The widths are those that give each digit count room on the panel, with the symbol block
        // at the right.
        QTest::addColumn<int>("numDigits");
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("neededDigits");
        QTest::addColumn<int>("decimalPoint");
        QTest::addColumn<bool>("cursorShown");
        QTest::addColumn<QString>("shown");

        QTest::newRow("zero, blanks with unlit points")
            << 6 << 250 << qint64(0) << 0 << 0 << true << "     0";
        // The '.' follows the cell whose point is lit, so position 4 reads "0.".
        QTest::newRow("minus zero point five")
            << 5 << 209 << qint64(-5) << 2 << 4 << true << "  -0.5";
        // The blinking digit at position 4 is blank, but its lit point is still drawn.
        QTest::newRow("lit point stays while its digit blinks")
            << 5 << 209 << qint64(-5) << 2 << 4 << false << "  - .5";
        QTest::newRow("a megahertz")
            << 9 << 345 << qint64(1000000) << 2 << 0 << true << "  1000000";
        QTest::newRow("a megahertz, cursor blank")
            << 9 << 345 << qint64(1000000) << 2 << 0 << false << "  10000 0";
        QTest::newRow("leading zero blank")
            << 9 << 345 << qint64(5) << 3 << 0 << false << "       05";
        QTest::newRow("phase") << 9 << 345 << qint64(-1800) << 2 << 8 << true << "    -180.0";
        QTest::newRow("last digits only") << 3 << 150 << qint64(12345) << 0 << 0 << true << "345";
        QTest::newRow("minus over the first digit")
            << 5 << 209 << qint64(-12345) << 0 << 0 << true << "-2345";
        QTest::newRow("minus blinks") << 5 << 209 << qint64(-5) << 5 << 0 << false << " 0005";
        // The minus takes position 1, and the lit point at position 1 shows right after it.
        QTest::newRow("every digit")
            << 9 << 345 << qint64(-23456789) << 9 << 1 << true << "-.23456789";
        QTest::newRow("and the rest") << 5 << 209 << qint64(10) << 5 << 0 << true << "00010";
    }
    void face() {
        QFETCH(int, numDigits);
        QFETCH(int, width);
        QFETCH(qint64, value);
        QFETCH(int, neededDigits);
        QFETCH(int, decimalPoint);
        QFETCH(bool, cursorShown);
        QFETCH(QString, shown);
        // A new display starts with the cursor shown (see newDisplay), so one BlinkCursor(false)
        // hides it.
        TLcdDisplay display;
        SetUpLikePanel(display, numDigits, width);
        display.SetValue(value);
        display.SetNeededDigits(neededDigits);
        display.SetDecimalPoint(decimalPoint);
        if (!cursorShown)
            display.BlinkCursor(false);
        QCOMPARE(ReadDigits(display), shown);
    }

    // BlinkCursor(false) toggles the cursor, and BlinkCursor(true) shows it whatever its state:
    // two calls with true leave it shown.
    void cursorBlinksAndComesBack() {
        TLcdDisplay display;
        SetUpLikePanel(display, 9, 345);
        display.SetValue(1000000);
        display.SetNeededDigits(2);
        QVERIFY(display.CursorShown());
        display.BlinkCursor(false);
        QCOMPARE(ReadDigits(display), "  10000 0");
        display.BlinkCursor(false);
        QCOMPARE(ReadDigits(display), "  1000000");

        // The phase stays with the display while the value and the cursor move.
        display.BlinkCursor(false);
        display.SetValue(2000000);
        QCOMPARE(ReadDigits(display), "  20000 0");
        // Needed 3 moves the cursor to position 7, which is now the hidden cell.
        display.SetNeededDigits(3);
        QCOMPARE(ReadDigits(display), "  2000 00");

        display.BlinkCursor(true);
        QCOMPARE(ReadDigits(display), "  2000000");
        display.BlinkCursor(true);
        QVERIFY(display.CursorShown());
        QCOMPARE(ReadDigits(display), "  2000000");
    }

    // On the screen the blink draws the cursor's cell alone, on the face the paints before left:
    // the screen shows what a fresh drawing shows, also after changes between the blinks.
    void blinkOnTheScreen() {
        // The same sequence as cursorBlinksAndComesBack, but read from the screen. It needs a
        // shown and exposed window, and each QTRY_COMPARE waits until the screen catches up.
        TLcdDisplay display;
        SetUpLikePanel(display, 9, 345);
        display.SetValue(1000000);
        display.SetNeededDigits(2);
        display.show();
        QVERIFY(QTest::qWaitForWindowExposed(&display));
        QTRY_COMPARE(ReadDigitsOnScreen(display), "  1000000");
        display.BlinkCursor(false);
        QTRY_COMPARE(ReadDigitsOnScreen(display), "  10000 0");
        display.SetValue(2000000);
        QTRY_COMPARE(ReadDigitsOnScreen(display), "  20000 0");
        display.BlinkCursor(false);
        QTRY_COMPARE(ReadDigitsOnScreen(display), "  2000000");
        display.SetNeededDigits(3);
        display.BlinkCursor(false);
        // The cursor was shown again after the second blink, so this blink hides it at its new
        // place, position 7.
        QTRY_COMPARE(ReadDigitsOnScreen(display), "  2000 00");
        display.BlinkCursor(true);
        QTRY_COMPARE(ReadDigitsOnScreen(display), "  2000000");
    }

    void newDisplay() {
        TLcdDisplay display;
        QCOMPARE(display.size(), QSize(168, 36));
        QCOMPARE(display.NumDigits(), 6);
        QCOMPARE(display.Value(), qint64(0));
        QCOMPARE(display.DigitHeight(), 30);
        QCOMPARE(display.DigitWidth(), 20);
        QCOMPARE(display.DigitLineWidth(), 5);
        // All three colours start as clBlack, so nothing could be read until a schema with
        // distinct colours is set.
        QCOMPARE(display.BackgroundColor(), clBlack);
        QCOMPARE(display.LightOnColor(), clBlack);
        QCOMPARE(display.LightOffColor(), clBlack);
        QCOMPARE(display.ColorSchema(), csAmber);
        QVERIFY(display.Symbols().IsEmpty());
        QVERIFY(display.CursorShown());
        // WA_OpaquePaintEvent means the control must paint every pixel itself.
        QVERIFY(display.testAttribute(Qt::WA_OpaquePaintEvent));
        QCOMPARE(display.focusPolicy(), Qt::NoFocus);
        // Its cells were built for its own digit size: once it has colours and room for its
        // points (at 168 pixels each point lies under the next cell) it reads right.
        display.SetColorSchema(csGreen);
        display.resize(250, 36);
        QCOMPARE(ReadDigits(display), "     0");
    }

    void noPositions_data() {
        QTest::addColumn<int>("numDigits");
        QTest::newRow("none") << 0;
        QTest::newRow("negative") << -4;
    }
    void noPositions() {
        QFETCH(int, numDigits);
        TLcdDisplay display;
        SetUpLikePanel(display, numDigits, 345);
        display.SetValue(-1234);
        display.SetDecimalPoint(1);
        display.SetNeededDigits(3);
        // The setters are called even with no positions, to show that none of them draws a cell.
        const QImage image = display.grab().toImage();
        // Nothing but the background left of the symbols.
        const int symbolsLeft =
            display.width() - 2 -
            QFontMetrics(display.SymbolFont()).horizontalAdvance(QString::fromUtf8("°dBm%"));
        const QColor background = Colour(display.BackgroundColor());
        for (int y = 0; y < display.height(); ++y)
            for (int x = 0; x < symbolsLeft; ++x)
                QVERIFY2(PixelAt(image, {x, y}) == background,
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }

    void symbols_data() {
        // Symbol sets and font styles travel as bytes through ToByte and FromByte, so the data
        // column holds a plain type.
        QTest::addColumn<quint8>("symbols");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<quint8>("fontStyle");
        QTest::addColumn<QString>("lit");
        const QString degree = QString::fromUtf8("°"), micro = QString::fromUtf8("µs");

        // Font size 0 means the symbols use the control's own font size, as symbolsFollowChanges()
        // shows.
        QTest::newRow("none") << TSymbolSet{}.ToByte() << 0 << quint8(0) << "";
        QTest::newRow("Hz") << TSymbolSet{syHz}.ToByte() << 0 << quint8(0) << "Hz";
        QTest::newRow("dBm") << TSymbolSet{sydBm}.ToByte() << 0 << quint8(0) << "dBm";
        QTest::newRow("degree and micro")
            << TSymbolSet{syGrad, syMicrosecond}.ToByte() << 0 << quint8(0) << degree + " " + micro;
        QTest::newRow("all") << quint8(0x1F) << 0 << quint8(0) << degree + " dBm % Hz " + micro;
        QTest::newRow("percent, large bold")
            << TSymbolSet{syPerc}.ToByte() << 14 << TFontStyles{fsBold}.ToByte() << "%";
    }
    void symbols() {
        QFETCH(quint8, symbols);
        QFETCH(int, fontSize);
        QFETCH(quint8, fontStyle);
        QFETCH(QString, lit);
        TLcdDisplay display;
        // Wide enough that even large symbols keep clear of the last digit.
        SetUpLikePanel(display, 9, 500);
        // ReadSymbols needs exactly these pure colours.
        display.SetBackgroundColor(RGBColor(0, 0, 0));
        display.SetLightOnColor(RGBColor(0, 0, 255));
        display.SetLightOffColor(RGBColor(255, 0, 0));
        display.SetFontSize(fontSize);
        display.SetFontStyle(TFontStyles::FromByte(fontStyle));
        display.SetSymbols(TSymbolSet::FromByte(symbols));
        QCOMPARE(ReadSymbols(display), lit);
        // The digits still fit beside the symbol block.
        QCOMPARE(ReadDigits(display), "        0");
    }

    // The symbols are drawn once and kept: whatever they depend on draws them anew.
    void symbolsFollowChanges() {
        // Each change below checks that the kept symbol drawing is rebuilt; a stale copy would
        // read as before.
        TLcdDisplay display;
        SetUpLikePanel(display, 9, 500);
        display.SetBackgroundColor(RGBColor(0, 0, 0));
        display.SetLightOnColor(RGBColor(0, 0, 255));
        display.SetLightOffColor(RGBColor(255, 0, 0));
        QCOMPARE(ReadSymbols(display), "");
        display.SetSymbols({syHz});
        QCOMPARE(ReadSymbols(display), "Hz");
        display.resize(600, 65);
        QCOMPARE(ReadSymbols(display), "Hz");
        // With the lit colour equal to the unlit one, Hz reads as unlit like the rest.
        display.SetLightOnColor(RGBColor(255, 0, 0));
        QCOMPARE(ReadSymbols(display), "");
        display.SetLightOnColor(RGBColor(0, 0, 255));
        QCOMPARE(ReadSymbols(display), "Hz");
        // Now every symbol is drawn in blue, so all five read as lit.
        display.SetLightOffColor(RGBColor(0, 0, 255));
        QCOMPARE(ReadSymbols(display), QString::fromUtf8("° dBm % Hz µs"));
        display.SetLightOffColor(RGBColor(255, 0, 0));
        QCOMPARE(ReadSymbols(display), "Hz");
        display.SetFontSize(14);
        QCOMPARE(ReadSymbols(display), "Hz");
        QCOMPARE(ReadDigits(display), "        0");
        // A font size of their own replaces the symbol font's point size.
        QCOMPARE(display.SymbolFont().pointSize(), 14);
        // Without a size of their own they take the display's text size.
        display.SetFontSize(0);
        QFont large = display.font();
        large.setPointSize(15);
        display.setFont(large);
        QCOMPARE(display.SymbolFont().pointSize(), 15);
        QCOMPARE(ReadSymbols(display), "Hz");
        QCOMPARE(ReadDigits(display), "        0");
    }

    void schemas_data() {
        QTest::addColumn<int>("schema");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("lightOn");
        QTest::addColumn<QColor>("lightOff");
        // Columns in order: background, lit and unlit colour.
        QTest::newRow("amber") << int(csAmber) << QColor(243, 177, 46) << QColor(0, 0, 0)
                               << QColor(211, 160, 34);
        QTest::newRow("blue") << int(csBlue) << QColor(46, 177, 243) << QColor(0, 0, 0)
                              << QColor(10, 160, 227);
        QTest::newRow("red LED") << int(csRedLED) << QColor(149, 0, 0) << QColor(255, 0, 0)
                                 << QColor(128, 0, 0);
        QTest::newRow("white") << int(csWhite) << QColor(255, 255, 255) << QColor(0, 0, 0)
                               << QColor(234, 234, 234);
        QTest::newRow("green") << int(csGreen) << QColor(220, 255, 64) << QColor(0, 0, 0)
                               << QColor(200, 232, 48);
    }
    void schemas() {
        QFETCH(int, schema);
        QFETCH(QColor, background);
        QFETCH(QColor, lightOn);
        QFETCH(QColor, lightOff);
        TLcdDisplay display;
        SetUpLikePanel(display, 5, 209);
        display.SetColorSchema(TColorSchema(schema));
        // The value 1 lights the upper right segment but not the top one, and point 5 lights the
        // last cell's point, which the checks below use.
        display.SetValue(1);
        display.SetDecimalPoint(5);
        QCOMPARE(display.ColorSchema(), TColorSchema(schema));
        QCOMPARE(Colour(display.BackgroundColor()), background);
        QCOMPARE(Colour(display.LightOnColor()), lightOn);
        QCOMPARE(Colour(display.LightOffColor()), lightOff);

        const QImage image = display.grab().toImage();
        QCOMPARE(PixelAt(image, {0, 0}), background);
        // The cell at position 5, the last, which shows the '1'.
        const QPoint cell(LayoutOf(display).Left + 4 * LayoutOf(display).Pitch,
                          LayoutOf(display).Top);
        QCOMPARE(PixelAt(image, cell + SegmentCentre(lsUpperRight, 22, 40, 6)), lightOn);
        QCOMPARE(PixelAt(image, cell + SegmentCentre(lsTop, 22, 40, 6)), lightOff);
        // The gap between two segments and the cell's edge are the background.
        QCOMPARE(PixelAt(image, cell + QPoint(0, 20)), background);
        QCOMPARE(PixelAt(image, cell + QPoint(10, 0)), background);
        QCOMPARE(ReadDigits(display), "    1.");
    }

    void userDefinedKeepsColours() {
        TLcdDisplay display;
        SetUpLikePanel(display, 5, 209);
        display.SetColorSchema(csRedLED);
        // csUserDefined keeps the colours the previous schema set.
        display.SetColorSchema(csUserDefined);
        QCOMPARE(display.ColorSchema(), csUserDefined);
        QCOMPARE(display.BackgroundColor(), RGBColor(149, 0, 0));
        QCOMPARE(display.LightOnColor(), RGBColor(255, 0, 0));
        QCOMPARE(display.LightOffColor(), RGBColor(128, 0, 0));

        // Colours set one by one take effect and leave the schema as it was.
        display.SetBackgroundColor(RGBColor(0, 0, 64));
        display.SetLightOnColor(RGBColor(255, 255, 0));
        QCOMPARE(display.ColorSchema(), csUserDefined);
        display.SetColorSchema(csWhite);
        display.SetLightOffColor(RGBColor(1, 2, 3));
        QCOMPARE(display.ColorSchema(), csWhite);
        // The background is still white after the new unlit colour, so only the colour that was
        // set changes.
        QCOMPARE(display.BackgroundColor(), RGBColor(255, 255, 255));
        display.SetValue(7);
        QCOMPARE(ReadDigits(display), "    7");
        QCOMPARE(PixelAt(display.grab().toImage(), {0, 0}), QColor(255, 255, 255));
    }

    // A system colour is looked up when the cells are built, so choosing csUserDefined, which
    // keeps the colours, still brings a changed system colour into the digits.
    void userDefinedRebuildsCells() {
        // The scope guard restores the application palette even if a QCOMPARE returns early.
        const QPalette saved = QApplication::palette();
        auto restore = qScopeGuard([&] { QApplication::setPalette(saved); });
        QPalette palette = saved;
        palette.setColor(QPalette::Active, QPalette::Button, QColor(10, 20, 30));
        QApplication::setPalette(palette);

        TLcdDisplay display;
        SetUpLikePanel(display, 5, 209);
        // clBtnFace follows the palette's Button colour, which is read when the cells are built.
        display.SetLightOnColor(clBtnFace);
        display.SetValue(8);
        const QPoint cell(LayoutOf(display).Left + 4 * LayoutOf(display).Pitch,
                          LayoutOf(display).Top);
        const QPoint middle = cell + SegmentCentre(lsMiddle, 22, 40, 6);
        QCOMPARE(PixelAt(display.grab().toImage(), middle), QColor(10, 20, 30));

        palette.setColor(QPalette::Active, QPalette::Button, QColor(200, 100, 50));
        QApplication::setPalette(palette);
        // The stored colour is still clBtnFace, but the cells are rebuilt, so the new palette
        // colour reaches the pixels.
        display.SetColorSchema(csUserDefined);
        QCOMPARE(display.LightOnColor(), clBtnFace);
        QCOMPARE(PixelAt(display.grab().toImage(), middle), QColor(200, 100, 50));
    }

    // Which setters repaint when they are given the value the display already has.
    void repaint_data() {
        // Most setters repaint even with an unchanged value. Symbols, FontSize and FontStyle
        // repaint only when the value really changes, which the "other" rows confirm.
        QTest::addColumn<LcdAction>("action");
        QTest::addColumn<bool>("repaints");
        const auto row = [](const char *name, LcdAction action, bool repaints) {
            QTest::newRow(name) << action << repaints;
        };
        row(
            "same Value", [](TLcdDisplay &d) { d.SetValue(d.Value()); }, true);
        row(
            "same NumDigits", [](TLcdDisplay &d) { d.SetNumDigits(d.NumDigits()); }, true);
        row(
            "same DecimalPoint", [](TLcdDisplay &d) { d.SetDecimalPoint(d.DecimalPoint()); }, true);
        row(
            "same NeededDigits", [](TLcdDisplay &d) { d.SetNeededDigits(d.NeededDigits()); }, true);
        row(
            "same DigitHeight", [](TLcdDisplay &d) { d.SetDigitHeight(d.DigitHeight()); }, true);
        row(
            "same DigitWidth", [](TLcdDisplay &d) { d.SetDigitWidth(d.DigitWidth()); }, true);
        row(
            "same DigitLineWidth", [](TLcdDisplay &d) { d.SetDigitLineWidth(d.DigitLineWidth()); },
            true);
        row(
            "same BackgroundColor",
            [](TLcdDisplay &d) { d.SetBackgroundColor(d.BackgroundColor()); }, true);
        row(
            "same LightOnColor", [](TLcdDisplay &d) { d.SetLightOnColor(d.LightOnColor()); }, true);
        row(
            "same LightOffColor", [](TLcdDisplay &d) { d.SetLightOffColor(d.LightOffColor()); },
            true);
        row(
            "same ColorSchema", [](TLcdDisplay &d) { d.SetColorSchema(d.ColorSchema()); }, true);
        row(
            "BlinkCursor forced while shown", [](TLcdDisplay &d) { d.BlinkCursor(true); }, true);
        row(
            "same Symbols", [](TLcdDisplay &d) { d.SetSymbols(d.Symbols()); }, false);
        row(
            "same FontSize", [](TLcdDisplay &d) { d.SetFontSize(d.FontSize()); }, false);
        row(
            "same FontStyle", [](TLcdDisplay &d) { d.SetFontStyle(d.FontStyle()); }, false);
        // Adds syPerc to the current set, a different value from what the display holds.
        row(
            "other Symbols", [](TLcdDisplay &d) { d.SetSymbols(d.Symbols() + syPerc); }, true);
        row(
            "other FontSize", [](TLcdDisplay &d) { d.SetFontSize(d.FontSize() + 1); }, true);
        row(
            "other FontStyle", [](TLcdDisplay &d) { d.SetFontStyle(d.FontStyle() + fsItalic); },
            true);
    }
    // The control is a child of a shown window, so real paint events happen. The counter is
    // installed after exposure, pending paints are flushed, and the count is reset, so only paints
    // caused by the action are counted.
    void repaint() {
        QFETCH(LcdAction, action);
        QFETCH(bool, repaints);
        QWidget window;
        window.resize(400, 100);
        auto *display = new TLcdDisplay(&window);
        SetUpLikePanel(*display, 9, 345);
        display->SetSymbols({syHz});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PaintCounter counter(display);
        QCoreApplication::processEvents();
        counter.paints = 0;

        action(*display);
        // Processing events delivers the paint that an update() schedules, so a requested repaint
        // shows up in the count.
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints > 0, repaints);
    }

    // On a dense screen the cells have the screen's pixels, with the same geometry in the
    // control's pixels and no blurred edges.
    void denseCells_data() {
        // The rows cover a cell with every segment lit, a cell with only some lit, and the minus.
        QTest::addColumn<int>("cell");
        QTest::newRow("eight") << 8;
        QTest::newRow("four") << 4;
        QTest::newRow("minus") << int(LcdMinusCell);
    }
    void denseCells() {
        QFETCH(int, cell);
        // The same geometry and green colours as the panel.
        const int w = 22, h = 40, L = 6;
        const QColor background(220, 255, 64), lightOn(0, 0, 0), lightOff(200, 232, 48);
        std::array<QColor, LcdSegmentCount> colours;
        for (int segment = 0; segment < LcdSegmentCount; ++segment)
            colours[segment] = LcdSegmentLit(cell, segment) ? lightOn : lightOff;
        const auto render = [&](qreal ratio) {
            // The image has ratio times as many device pixels: 22 by 40 at ratio 1, 44 by 80 at
            // ratio 2.
            QImage image(QSize(w, h) * ratio, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            DrawLcdCell(painter, w, h, L, colours, background);
            return image;
        };
        const QImage plain = render(1), dense = render(2);

        // Every device pixel must be one of the three colours exactly; any blending fails.
        for (int y = 0; y < dense.height(); ++y)
            for (int x = 0; x < dense.width(); ++x) {
                const QColor colour = dense.pixelColor(x, y);
                QVERIFY2(colour == background || colour == lightOn || colour == lightOff,
                         qPrintable(QStringLiteral("blended pixel %1,%2").arg(x).arg(y)));
            }
        // Each segment is as thick as before, counted in the control's pixels: twice as many
        // screen pixels across its middle, in its own colour.
        for (int segment = 0; segment < LcdSegmentCount; ++segment) {
            const QRect box = LcdSegmentPolygon(segment, w, h, L).boundingRect();
            // A segment taller than wide is vertical, so its thickness is counted along the row
            // through its centre; otherwise it is counted along the column through its centre.
            const bool across = box.width() < box.height();
            const auto count = [&](const QImage &image, int scale) {
                int n = 0;
                // Logical coordinates are scaled to device pixels. For a box from x 2 to 7, the
                // plain image counts x 2 to 7 and the dense one x 4 to 15.
                const int centre = (across ? box.center().y() : box.center().x()) * scale;
                const int from = (across ? box.left() : box.top()) * scale;
                const int to = ((across ? box.right() : box.bottom()) + 1) * scale;
                for (int i = from; i < to; ++i)
                    n += (across ? image.pixelColor(i, centre) : image.pixelColor(centre, i)) ==
                         colours[segment];
                return n;
            };
            QCOMPARE(count(dense, 2), 2 * count(plain, 1));
            // With L 6, each segment must be at least 4 pixels thick in its own colour.
            QVERIFY(count(plain, 1) >= L - 2);
        }
        // The gap along the cell's edge is one pixel of the control.
        for (int x = 0; x < dense.width(); ++x) {
            QCOMPARE(dense.pixelColor(x, 0), background);
            QCOMPARE(dense.pixelColor(x, 1), background);
        }
    }

private:
    // Counts Paint events on the watched widget and returns false, so painting goes on as usual.
    struct PaintCounter : QObject {
        explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
        int paints = 0;
    };
};
VELTRANE_TEST(TestLcdDisplay)

// The mouse on the digits, and the display's text for screen readers.
class TestLcdDisplayPointer : public QObject {
    Q_OBJECT

    // The centre of the cell of a digit (1 being the last) as the display draws it.
    static QPoint DigitCentre(const TLcdDisplay &display, int digit) {
        const TLcdDigitLayout layout = LayoutOf(display);
        const int position = display.NumDigits() - digit + 1;
        return QPoint(layout.Left + (position - 1) * layout.Pitch + display.DigitWidth() / 2,
                      layout.Top + display.DigitHeight() / 2);
    }

private slots:
    // LcdDigitAt's columns start at x 0 and span the full height of the control, so x 0 to 269
    // hold nine columns of 30 pixels.
    void digitAt_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("digit");
        // Nine positions of pitch 30 from the left edge, in a control 345 x 65.
        QTest::newRow("first column's left edge") << QPoint(0, 30) << 9;
        QTest::newRow("first column's right edge") << QPoint(29, 30) << 9;
        QTest::newRow("second column") << QPoint(30, 30) << 8;
        QTest::newRow("last column") << QPoint(269, 0) << 1;
        QTest::newRow("last column, bottom row") << QPoint(269, 64) << 1;
        // Past the ninth column, and outside the control, no digit is hit, so the result is 0.
        QTest::newRow("symbol block") << QPoint(270, 30) << 0;
        QTest::newRow("left of the control") << QPoint(-1, 30) << 0;
        QTest::newRow("above the control") << QPoint(100, -1) << 0;
        QTest::newRow("below the control") << QPoint(100, 65) << 0;
    }
    void digitAt() {
        QFETCH(QPoint, point);
        const TLcdDigitLayout layout{30, 12, 4};
        QTEST(LcdDigitAt(point, QSize(345, 65), layout, 9), "digit");
    }

    void noColumns() {
        // Both a default-built layout and a zero digit count give no digit.
        QCOMPARE(LcdDigitAt(QPoint(0, 0), QSize(10, 10), TLcdDigitLayout{}, 9), 0);
        QCOMPARE(LcdDigitAt(QPoint(0, 0), QSize(10, 10), TLcdDigitLayout{3, 0, 0}, 0), 0);
    }

    void readoutText_data() {
        QTest::addColumn<int>("numDigits");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("decimalPoint");
        QTest::addColumn<int>("symbols");
        QTest::addColumn<QString>("text");
        const int hz = TSymbolSet{syHz}.ToByte(), dbm = TSymbolSet{sydBm}.ToByte();
        const int grad = TSymbolSet{syGrad}.ToByte(), us = TSymbolSet{syMicrosecond}.ToByte();
        // The text drops blanks and leading zeros, puts the point before its position's digit, and
        // adds the unit symbols after a space.
        QTest::newRow("frequency") << 9 << qint64(1000000) << 0 << hz << "1000000 Hz";
        QTest::newRow("level") << 5 << qint64(-600) << 4 << dbm << "-60.0 dBm";
        QTest::newRow("phase") << 9 << qint64(900) << 8 << grad << "90.0 °";
        // Point 4 of 5 makes the cell before it a leading zero, so the text reads "-0.5".
        QTest::newRow("zero before the point") << 5 << qint64(-5) << 4 << dbm << "-0.5 dBm";
        QTest::newRow("zero") << 9 << qint64(0) << 8 << us << "0.0 µs";
        QTest::newRow("DC value") << 5 << qint64(125) << 4 << int(TSymbolSet{syPerc}.ToByte())
                                  << "12.5 %";
        QTest::newRow("no point") << 9 << qint64(0) << 0 << hz << "0 Hz";
        QTest::newRow("no unit") << 5 << qint64(42) << 0 << 0 << "42";
        // Two units are joined by a space, in the symbols' own order.
        QTest::newRow("two units") << 5 << qint64(7) << 0 << (hz | us) << "7 Hz µs";
        QTest::newRow("the last digits only") << 3 << qint64(12345) << 0 << 0 << "345";
        QTest::newRow("minus over the first digit") << 5 << qint64(-12345) << 0 << 0 << "-2345";
        // A point at the last position adds no point to the text.
        QTest::newRow("point after the last digit") << 5 << qint64(12) << 5 << 0 << "12";
    }
    void readoutText() {
        QFETCH(int, numDigits);
        QFETCH(qint64, value);
        QFETCH(int, decimalPoint);
        QFETCH(int, symbols);
        QTEST(LcdReadoutText(numDigits, value, decimalPoint, TSymbolSet::FromByte(quint8(symbols))),
              "text");
    }

    // The cursor's place and its blinking change nothing of what the display says.
    void readoutIgnoresTheCursor() {
        TLcdDisplay display;
        SetUpLikePanel(display, 9, 345);
        display.SetValue(1500);
        display.SetSymbols({syHz});
        // On the face, needed 7 would pad and then blank the cursor digit, but the text shows
        // neither.
        display.SetNeededDigits(7);
        display.BlinkCursor(false);
        QCOMPARE(display.ReadoutText(), QString("1500 Hz"));
    }

    // The wheel over a digit reports that digit and whole notches; parts of a notch add up
    // while the pointer stays on the digit.
    void wheelOverDigits() {
        TLcdDisplay display;
        SetUpLikePanel(display, 9, 345);
        // Argument 1 of the signal is the digit, numbered from the right, and argument 2 is the
        // number of whole notches.
        QSignalSpy wheel(&display, &TLcdDisplay::OnDigitWheel);
        // 120 wheel units make one notch: 120 gives 1 notch and -240 gives -2. The second 60 over
        // digit 8 completes a notch.
        QVERIFY(TurnWheel(&display, DigitCentre(display, 4), 120));
        QVERIFY(TurnWheel(&display, DigitCentre(display, 1), -240));
        QVERIFY(TurnWheel(&display, DigitCentre(display, 8), 60));
        QVERIFY(TurnWheel(&display, DigitCentre(display, 8), 60));
        QCOMPARE(wheel.count(), 3);
        QCOMPARE(wheel.at(0).at(1).toInt(), 4);
        QCOMPARE(wheel.at(0).at(2).toInt(), 1);
        QCOMPARE(wheel.at(1).at(1).toInt(), 1);
        QCOMPARE(wheel.at(1).at(2).toInt(), -2);
        QCOMPARE(wheel.at(2).at(1).toInt(), 8);
        QCOMPARE(wheel.at(2).at(2).toInt(), 1);
        // Half a notch over one digit and half over another make no notch.
        QVERIFY(TurnWheel(&display, DigitCentre(display, 3), 60));
        QVERIFY(TurnWheel(&display, DigitCentre(display, 2), 60));
        QCOMPARE(wheel.count(), 3);
        // Over the units the wheel is not the display's.
        QVERIFY(!TurnWheel(&display, QPoint(display.width() - 5, 30), 120));
        QCOMPARE(wheel.count(), 3);
    }

    void clicksOnDigits() {
        TLcdDisplay display;
        SetUpLikePanel(display, 5, 209);
        QSignalSpy clicks(&display, &TLcdDisplay::OnDigitClick);
        QTest::mouseClick(&display, Qt::LeftButton, {}, DigitCentre(display, 3));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(1).toInt(), 3);
        // Released over another digit, or another button: no click.
        QTest::mousePress(&display, Qt::LeftButton, {}, DigitCentre(display, 3));
        // A press over one digit and a release over another does not count as a click.
        QTest::mouseRelease(&display, Qt::LeftButton, {}, DigitCentre(display, 2));
        QTest::mouseClick(&display, Qt::RightButton, {}, DigitCentre(display, 2));
        // A click over the symbol block is not a digit click either.
        QTest::mouseClick(&display, Qt::LeftButton, {}, QPoint(display.width() - 5, 30));
        QCOMPARE(clicks.count(), 1);
        // The display never takes the focus.
        QCOMPARE(display.focusPolicy(), Qt::NoFocus);
    }
};
VELTRANE_TEST(TestLcdDisplayPointer)

#include "tst_LcdDisplay.moc"
