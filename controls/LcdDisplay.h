#pragma once

// The seven-segment readout of the front panel: an integer as a row of digit cells drawn like an
// instrument display, with a decimal point per position, a minus sign, a blinking digit cursor and
// a block of unit symbols at the right edge.

#include "controls/Color.h"
#include "controls/Wheel.h"
#include "types/Symbols.h"

#include <QFont>
#include <QFontMetrics>
#include <QPixmap>
#include <QPolygon>
#include <QString>
#include <QWidget>
#include <array>
#include <initializer_list>
#include <optional>

// In a namespace of its own so that Designer and the window descriptions can name the members.
namespace LcdColorSchemas {
Q_NAMESPACE
enum TColorSchema : quint8 { csAmber, csBlue, csRedLED, csWhite, csGreen, csUserDefined };
Q_ENUM_NS(TColorSchema)
} // namespace LcdColorSchemas
using LcdColorSchemas::TColorSchema;
using enum LcdColorSchemas::TColorSchema;

enum TFontStyle : quint8 { fsBold, fsItalic, fsUnderline, fsStrikeOut };

using TFontStyles = TByteSet<TFontStyle>;

// ---- The digit cells, without a widget --------------------------------------------------------

// Cells 0 to 9 show their digit; the other two are the blank cell and the minus sign.
constexpr int LcdCellCount = 12;
constexpr int LcdBlankCell = 10;
constexpr int LcdMinusCell = 11;

// Segments of a cell, in the order of the colour table and of drawing.
enum TLcdSegment : quint8 {
    lsTop,
    lsUpperLeft,
    lsUpperRight,
    lsMiddle,
    lsLowerLeft,
    lsLowerRight,
    lsBottom
};
constexpr int LcdSegmentCount = 7;

// Which segments each cell lights: bit s for the segment of ordinal s.
constexpr std::array<quint8, LcdCellCount> LcdSegmentPatterns = {
    0b1110111, // 0
    0b0100100, // 1
    0b1011101, // 2
    0b1101101, // 3
    0b0101110, // 4
    0b1101011, // 5
    0b1111011, // 6
    0b0100101, // 7
    0b1111111, // 8
    0b1101111, // 9
    0b0000000, // blank
    0b0001000, // minus
};

constexpr bool LcdSegmentLit(int cell, int segment) {
    return (LcdSegmentPatterns[cell] >> segment) & 1;
}

// The corners of one segment in cell pixels (x right, y down) for a cell of width w and height h
// whose segments are lineWidth thick. The outer segments run to the cell's edges and meet in
// mitred corners; the middle one is a hexagon pointed at both ends.
QPolygon LcdSegmentPolygon(int segment, int w, int h, int lineWidth);

// Draws one cell with its top-left corner at the painter's origin: the cell's background, then
// each segment filled with its colour and outlined one pixel wide in the background colour, which
// leaves a thin gap between neighbouring segments and along the cell's edges. Works at any device
// pixel ratio of the painter's device; the geometry stays in logical pixels.
void DrawLcdCell(QPainter &painter, int w, int h, int lineWidth,
                 const std::array<QColor, LcdSegmentCount> &segmentColors,
                 const QColor &background);

// What the digit positions of a display show for a value, position 1 being the leftmost. The
// digits are right-aligned; NeededDigits rightmost positions always show a digit, the leftmost
// of them being the digit cursor; the digit in front of a lit decimal point is always shown; a
// negative value takes one more position for its minus sign.
class TLcdReadout {
public:
    TLcdReadout(int numDigits, qint64 value, int neededDigits, int decimalPoint, bool cursorShown);

    int NumDigits() const { return FNumDigits; }
    // The cell shown at a position (1 to NumDigits).
    int Cell(int position) const;
    bool PointLit(int position) const { return position == FDecimalPoint; }

private:
    int FNumDigits;
    int FDecimalPoint;
    bool FNegative;
    bool FCursorShown;
    qint64 FCursor;
    qint64 FFirst;
    QByteArray FText;
};

// Where the digit cells go: cell i (1-based) has its top-left corner at
// (Left + (i - 1) * Pitch, Top). Pitch is 0 when there are no positions.
struct TLcdDigitLayout {
    int Pitch = 0;
    int Top = 0;
    int Left = 0;
};
TLcdDigitLayout LcdLayOutDigits(int controlWidth, int controlHeight, int numDigits, int digitWidth,
                                int digitHeight, int lineWidth, int symbolBlockWidth);

// The digit whose column holds a point of the control, counted as the digit cursor counts: 1 is
// the last position, NumDigits the first. A digit's column is its pitch, over the control's whole
// height; 0 for a point beside every column (the symbol block, outside the control).
int LcdDigitAt(QPoint point, QSize controlSize, const TLcdDigitLayout &layout, int numDigits);

// What a display shows, as words a screen reader speaks: the number as its digits stand, without
// the zeros in front of its first significant digit (but with the one before a lit point), the
// point where it is lit, then the lit unit symbols: "1000000 Hz", "-60.0 dBm", "90.0 °".
QString LcdReadoutText(int numDigits, qint64 value, int decimalPoint, TSymbolSet symbols);

// The unit symbols: their texts and where each one's text cell starts. The upper row holds "°",
// "dBm" and "%", the lower row "Hz" and "µs", each row ending two pixels from the right edge.
struct TLcdSymbolPlace {
    TSymbols Symbol;
    QString Text;
    QRect Rect; // the text cell: its top-left corner is where the text is drawn
};
constexpr int LcdSymbolCount = 5;
QString LcdSymbolText(TSymbols symbol);
// The width the symbol block takes from the digits.
int LcdSymbolBlockWidth(const QFontMetrics &metrics);
std::array<TLcdSymbolPlace, LcdSymbolCount> LcdPlaceSymbols(const QFontMetrics &metrics,
                                                            int controlWidth, int top);

// The three colours a schema sets, as background, lit and unlit; none for csUserDefined (and for a
// value that names no schema), which keeps the colours the display has.
struct TLcdColors {
    TColor Background;
    TColor LightOn;
    TColor LightOff;
};
std::optional<TLcdColors> LcdSchemaColors(TColorSchema schema);

// ---- The control ----------------------------------------------------------------------------

// Paints on its parent's area, opaque, without keyboard input or focus; of the mouse it only
// reports the wheel and clicks over a digit, for its owner to act on. Every setter stores its value
// and asks for a repaint; the twelve digit cells are drawn once into images whenever the geometry
// or a colour changes, and the symbol block whenever what it shows changes, so a repaint only
// copies images and fills the point squares.
class TLcdDisplay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int NumDigits READ NumDigits WRITE SetNumDigits)
    Q_PROPERTY(qint64 Value READ Value WRITE SetValue)
    Q_PROPERTY(int DigitHeight READ DigitHeight WRITE SetDigitHeight)
    Q_PROPERTY(int DigitWidth READ DigitWidth WRITE SetDigitWidth)
    Q_PROPERTY(int DigitLineWidth READ DigitLineWidth WRITE SetDigitLineWidth)
    Q_PROPERTY(uint BackgroundColor READ BackgroundColor WRITE SetBackgroundColor)
    Q_PROPERTY(uint LightOnColor READ LightOnColor WRITE SetLightOnColor)
    Q_PROPERTY(uint LightOffColor READ LightOffColor WRITE SetLightOffColor)
    Q_PROPERTY(int DecimalPoint READ DecimalPoint WRITE SetDecimalPoint)
    Q_PROPERTY(int NeededDigits READ NeededDigits WRITE SetNeededDigits)
    Q_PROPERTY(TColorSchema ColorSchema READ ColorSchema WRITE SetColorSchema)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)

public:
    explicit TLcdDisplay(QWidget *parent = nullptr);
    ~TLcdDisplay() override;

    int NumDigits() const { return FNumDigits; }
    void SetNumDigits(int value);
    qint64 Value() const { return FValue; }
    void SetValue(qint64 value);
    int DigitHeight() const { return FDigitHeight; }
    void SetDigitHeight(int value);
    int DigitWidth() const { return FDigitWidth; }
    void SetDigitWidth(int value);
    int DigitLineWidth() const { return FDigitLineWidth; }
    void SetDigitLineWidth(int value);
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor value);
    TColor LightOnColor() const { return FLightOnColor; }
    void SetLightOnColor(TColor value);
    TColor LightOffColor() const { return FLightOffColor; }
    void SetLightOffColor(TColor value);
    int DecimalPoint() const { return FDecimalPoint; }
    void SetDecimalPoint(int value);
    int NeededDigits() const { return FNeededDigits; }
    void SetNeededDigits(int value);
    TColorSchema ColorSchema() const { return FColorSchema; }
    void SetColorSchema(TColorSchema value);
    TSymbolSet Symbols() const { return FSymbols; }
    void SetSymbols(TSymbolSet value);
    int FontSize() const { return FFontSize; }
    void SetFontSize(int value);
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles value);

    // Force true shows the cursor digit; false turns a shown cursor digit blank and a blank one
    // back. The owner calls it from its timer to make the digit blink.
    void BlinkCursor(bool force);
    bool CursorShown() const { return FCursorShown; }

    // The font the symbols are written in.
    QFont SymbolFont() const;

    // The digit under a point of the display (see LcdDigitAt), 0 for none.
    int DigitAt(QPoint point) const;
    // What the display shows, in words (see LcdReadoutText).
    QString ReadoutText() const;

signals:
    // The mouse wheel turned over a digit by whole notches, positive away from the user; parts
    // of a notch add up while the pointer stays on that digit.
    void OnDigitWheel(TLcdDisplay *Sender, int Digit, int Notches);
    // A left click on a digit: pressed and released over the same one.
    void OnDigitClick(TLcdDisplay *Sender, int Digit);

public:
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // Puts one digit cell with its top-left corner at a point; the display copies the cell's
    // cached image.
    virtual void DrawCell(QPainter &painter, QPoint at, int cell);

private:
    void BuildCells();
    void ChangeCells();
    void DrawFace(QPainter &painter);
    // Where the digit cells go beside the symbol block as it was last drawn.
    TLcdDigitLayout DrawnDigitLayout() const;
    // The cell of the digit cursor, which alone changes as it blinks; empty where the cursor is
    // outside the positions.
    QRect CursorCellRect() const;
    void UpdateSymbolBlock();
    // Tells assistive technology that what the display shows has changed.
    void AnnounceReadout();

    int FNumDigits = 0;
    qint64 FValue = 0;
    int FDigitHeight = 0;
    int FDigitWidth = 0;
    int FDigitLineWidth = 0;
    TColor FBackgroundColor = clBlack;
    TColor FLightOnColor = clBlack;
    TColor FLightOffColor = clBlack;
    int FDecimalPoint = 0;
    int FNeededDigits = 0;
    TColorSchema FColorSchema = csAmber;
    TSymbolSet FSymbols;
    int FFontSize = 0;
    TFontStyles FFontStyle;
    bool FCursorShown = true;

    // The digit a left press went down on, 0 for none; the wheel's notches and the digit they
    // were turned over.
    int FPressedDigit = 0;
    TWheelNotches FWheel;
    int FWheelDigit = 0;
    // The text assistive technology last heard.
    QString FSpokenText;

    // Each cell's segment colours as they stood when the cells were last built.
    std::array<std::array<TColor, LcdSegmentCount>, LcdCellCount> FSegmentColors{};
    std::array<QPixmap, LcdCellCount> FCells;
    qreal FCellsPixelRatio = 0;
    QPixmap FOffscreen;

    // The symbol block as last drawn, its texts on a transparent ground, with what it was drawn
    // for: it is drawn anew only when one of these changes.
    struct TSymbolBlock {
        QFont Font;
        QColor LightOn;
        QColor LightOff;
        TSymbolSet Symbols;
        int ControlWidth = -1;
        qreal PixelRatio = 0;
        int Width = 0; // of "Hzµs", the room the block takes from the digits
        QPoint Origin; // of the image, relative to the block's top row
        QPixmap Image;
    };
    TSymbolBlock FSymbolBlock;
};
