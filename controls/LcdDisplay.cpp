#include "controls/LcdDisplay.h"

#include <QAccessible>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <utility>

// ---- The digit cells ------------------------------------------------------------------------

QPolygon LcdSegmentPolygon(int segment, int w, int h, int lineWidth) {
    const int L = lineWidth;
    const int m = h / 2;
    const int half = L / 2;
    switch (segment) {
    case lsTop:
        return QPolygon({{0, 0}, {w - 1, 0}, {w - L, L - 1}, {L - 1, L - 1}});
    case lsUpperLeft:
        return QPolygon({{0, 0}, {L - 1, L - 1}, {L - 1, m - half}, {0, m}});
    case lsUpperRight:
        return QPolygon({{w - 1, 0}, {w - 1, m}, {w - L, m - half}, {w - L, L - 1}});
    case lsMiddle:
        return QPolygon({{0, m},
                         {L - 1, m - half},
                         {w - L, m - half},
                         {w - 1, m},
                         {w - L, m + half},
                         {L - 1, m + half}});
    case lsLowerLeft:
        return QPolygon({{0, m}, {L - 1, m + half}, {L - 1, h - L}, {0, h - 1}});
    case lsLowerRight:
        return QPolygon({{w - 1, m}, {w - 1, h - 1}, {w - L, h - L}, {w - L, m + half}});
    case lsBottom:
        return QPolygon({{0, h - 1}, {L - 1, h - L}, {w - L, h - L}, {w - 1, h - 1}});
    default:
        return QPolygon();
    }
}

void DrawLcdCell(QPainter &painter, int w, int h, int lineWidth,
                 const std::array<QColor, LcdSegmentCount> &segmentColors,
                 const QColor &background) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(0, 0, w, h), background);
    // At one device pixel per pixel the outline is the one-pixel line through the corner pixels.
    // On a denser screen a pen one pixel wide through the centres of the same corner pixels
    // covers exactly those pixels: the gaps stay one pixel wide and the straight edges sharp.
    const bool dense = painter.device()->devicePixelRatio() != 1.0;
    QPen outline(background);
    if (dense) {
        outline.setWidthF(1.0);
        outline.setJoinStyle(Qt::MiterJoin);
    } else {
        outline.setWidth(0);
    }
    painter.setPen(outline);
    for (int segment = 0; segment < LcdSegmentCount; ++segment) {
        painter.setBrush(segmentColors[segment]);
        const QPolygon corners = LcdSegmentPolygon(segment, w, h, lineWidth);
        if (dense)
            painter.drawPolygon(QPolygonF(corners).translated(0.5, 0.5));
        else
            painter.drawPolygon(corners);
    }
    painter.restore();
}

// ---- What the positions show ----------------------------------------------------------------

TLcdReadout::TLcdReadout(int numDigits, qint64 value, int neededDigits, int decimalPoint,
                         bool cursorShown)
    : FNumDigits(numDigits), FDecimalPoint(decimalPoint), FNegative(value < 0),
      FCursorShown(cursorShown) {
    // Unsigned, so the most negative value keeps all of its digits.
    const quint64 magnitude = FNegative ? 0 - quint64(value) : quint64(value);
    FText = QByteArray::number(magnitude);

    // Wide arithmetic: the settings are never clamped, and no sum of them may wrap.
    const qint64 n = numDigits;
    const qint64 length = FText.size();
    const qint64 sign = FNegative ? 1 : 0;
    FCursor = n - neededDigits + 1;
    const qint64 firstNeeded = n - neededDigits + 1 - sign;
    const qint64 firstSignificant = n - length + 1 - sign;
    const qint64 firstBeforePoint = decimalPoint == 0 ? n + 1 : decimalPoint - sign;
    FFirst = std::max<qint64>(1, std::min({firstNeeded, firstSignificant, firstBeforePoint}));
}

int TLcdReadout::Cell(int position) const {
    const qint64 length = FText.size();
    if ((position == FCursor && !FCursorShown) || position < FFirst)
        return LcdBlankCell;
    if (FNegative && position == FFirst)
        return LcdMinusCell;
    // The text is right-aligned: its last digit falls on the last position.
    if (position > FNumDigits - length)
        return FText[qsizetype(length - FNumDigits + position - 1)] - '0';
    return 0;
}

// ---- Layout ---------------------------------------------------------------------------------

TLcdDigitLayout LcdLayOutDigits(int controlWidth, int controlHeight, int numDigits, int digitWidth,
                                int digitHeight, int lineWidth, int symbolBlockWidth) {
    TLcdDigitLayout layout;
    layout.Top = (controlHeight - digitHeight) / 2;
    if (numDigits > 0) {
        // The cells share the width left of the symbol block evenly; the point square of the
        // last one still needs its line width and gap.
        layout.Pitch = (controlWidth - lineWidth - 4 - symbolBlockWidth) / numDigits;
        layout.Left = (layout.Pitch - digitWidth) / 2;
    }
    return layout;
}

int LcdDigitAt(QPoint point, QSize controlSize, const TLcdDigitLayout &layout, int numDigits) {
    if (numDigits <= 0 || layout.Pitch <= 0 || point.x() < 0 || point.y() < 0 ||
        point.y() >= controlSize.height())
        return 0;
    const qint64 position = point.x() / layout.Pitch + 1;
    if (position > numDigits)
        return 0;
    return int(numDigits - position + 1);
}

QString LcdReadoutText(int numDigits, qint64 value, int decimalPoint, TSymbolSet symbols) {
    // The digits as the display draws them, the cursor shown and every needed place a digit.
    const TLcdReadout readout(numDigits, value, 0, decimalPoint, true);
    QString number;
    for (int position = 1; position <= numDigits; ++position) {
        const int cell = readout.Cell(position);
        if (cell == LcdMinusCell)
            number += QLatin1Char('-');
        else if (cell != LcdBlankCell)
            number += QLatin1Char(char('0' + cell));
        if (readout.PointLit(position) && position < numDigits && !number.isEmpty())
            number += QLatin1Char('.');
    }
    // Zeros in front of the first significant digit are not spoken; the one before the point is.
    const int first = number.startsWith(QLatin1Char('-')) ? 1 : 0;
    int zeros = 0;
    while (first + zeros + 1 < number.size() && number.at(first + zeros) == QLatin1Char('0') &&
           number.at(first + zeros + 1).isDigit())
        ++zeros;
    number.remove(first, zeros);

    QStringList words{number};
    for (TSymbols symbol : {syGrad, sydBm, syPerc, syHz, syMicrosecond})
        if (symbols.Contains(symbol))
            words << LcdSymbolText(symbol);
    return words.join(QLatin1Char(' '));
}

QString LcdSymbolText(TSymbols symbol) {
    switch (symbol) {
    case syHz:
        return QStringLiteral("Hz");
    case syPerc:
        return QStringLiteral("%");
    case sydBm:
        return QStringLiteral("dBm");
    case syGrad:
        return QString(QChar(0x00B0));
    case syMicrosecond:
        return QString(QChar(0x00B5)) + QLatin1Char('s');
    }
    return QString();
}

namespace {

constexpr std::array<TSymbols, 3> UpperRow = {syGrad, sydBm, syPerc};
constexpr std::array<TSymbols, 2> LowerRow = {syHz, syMicrosecond};

template <std::size_t N> QString RowText(const std::array<TSymbols, N> &row) {
    QString text;
    for (TSymbols symbol : row)
        text += LcdSymbolText(symbol);
    return text;
}

} // namespace

int LcdSymbolBlockWidth(const QFontMetrics &metrics) {
    return metrics.horizontalAdvance(RowText(LowerRow));
}

std::array<TLcdSymbolPlace, LcdSymbolCount> LcdPlaceSymbols(const QFontMetrics &metrics,
                                                            int controlWidth, int top) {
    std::array<TLcdSymbolPlace, LcdSymbolCount> places;
    std::size_t next = 0;
    const auto placeRow = [&](const auto &row, int y) {
        int x = controlWidth - metrics.horizontalAdvance(RowText(row)) - 2;
        for (TSymbols symbol : row) {
            const QString text = LcdSymbolText(symbol);
            const int width = metrics.horizontalAdvance(text);
            places[next++] = {symbol, text, QRect(x, y, width, metrics.height())};
            x += width;
        }
    };
    placeRow(UpperRow, top);
    placeRow(LowerRow, top + metrics.height());
    return places;
}

std::optional<TLcdColors> LcdSchemaColors(TColorSchema schema) {
    switch (schema) {
    case csAmber:
        return TLcdColors{RGBColor(243, 177, 46), RGBColor(0, 0, 0), RGBColor(211, 160, 34)};
    case csBlue:
        return TLcdColors{RGBColor(46, 177, 243), RGBColor(0, 0, 0), RGBColor(10, 160, 227)};
    case csRedLED:
        return TLcdColors{RGBColor(149, 0, 0), RGBColor(255, 0, 0), RGBColor(128, 0, 0)};
    case csWhite:
        return TLcdColors{RGBColor(255, 255, 255), RGBColor(0, 0, 0), RGBColor(234, 234, 234)};
    case csGreen:
        return TLcdColors{RGBColor(220, 255, 64), RGBColor(0, 0, 0), RGBColor(200, 232, 48)};
    case csUserDefined:
        break;
    }
    return std::nullopt;
}

// ---- The control ----------------------------------------------------------------------------

TLcdDisplay::TLcdDisplay(QWidget *parent) : QWidget(parent) {
    // The display covers its whole area on every paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(168, 36);
    SetNumDigits(6);
    SetValue(0);
    SetDigitHeight(30);
    SetDigitWidth(20);
    SetDigitLineWidth(5);
    FCursorShown = true;
}

TLcdDisplay::~TLcdDisplay() = default;

void TLcdDisplay::SetNumDigits(int value) {
    FNumDigits = value;
    update();
    AnnounceReadout();
}

void TLcdDisplay::SetValue(qint64 value) {
    FValue = value;
    update();
    AnnounceReadout();
}

void TLcdDisplay::SetDecimalPoint(int value) {
    FDecimalPoint = value;
    update();
    AnnounceReadout();
}

void TLcdDisplay::SetNeededDigits(int value) {
    FNeededDigits = value;
    update();
}

void TLcdDisplay::SetDigitHeight(int value) {
    FDigitHeight = value;
    ChangeCells();
}

void TLcdDisplay::SetDigitWidth(int value) {
    FDigitWidth = value;
    ChangeCells();
}

void TLcdDisplay::SetDigitLineWidth(int value) {
    FDigitLineWidth = value;
    ChangeCells();
}

void TLcdDisplay::SetBackgroundColor(TColor value) {
    FBackgroundColor = value;
    ChangeCells();
}

void TLcdDisplay::SetLightOnColor(TColor value) {
    FLightOnColor = value;
    ChangeCells();
}

void TLcdDisplay::SetLightOffColor(TColor value) {
    FLightOffColor = value;
    ChangeCells();
}

void TLcdDisplay::SetColorSchema(TColorSchema value) {
    FColorSchema = value;
    if (const std::optional<TLcdColors> colors = LcdSchemaColors(value)) {
        FBackgroundColor = colors->Background;
        FLightOnColor = colors->LightOn;
        FLightOffColor = colors->LightOff;
    }
    ChangeCells();
}

void TLcdDisplay::SetSymbols(TSymbolSet value) {
    if (value == FSymbols)
        return;
    FSymbols = value;
    update();
    AnnounceReadout();
}

void TLcdDisplay::SetFontSize(int value) {
    if (value == FFontSize)
        return;
    FFontSize = value;
    update();
}

void TLcdDisplay::SetFontStyle(TFontStyles value) {
    if (value == FFontStyle)
        return;
    FFontStyle = value;
    update();
}

void TLcdDisplay::BlinkCursor(bool force) {
    FCursorShown = force || !FCursorShown;
    // The panel blinks the cursor at every third tick: only its cell is drawn again, where it
    // has one.
    const QRect cell = CursorCellRect();
    if (cell.isEmpty())
        update();
    else
        update(cell);
}

TLcdDigitLayout TLcdDisplay::DrawnDigitLayout() const {
    return LcdLayOutDigits(width(), height(), FNumDigits, FDigitWidth, FDigitHeight,
                           FDigitLineWidth, FSymbolBlock.Width);
}

QRect TLcdDisplay::CursorCellRect() const {
    const int position = FNumDigits - FNeededDigits + 1;
    if (position < 1 || position > FNumDigits)
        return QRect();
    // The symbol block as last drawn: any change to it since repaints the whole face.
    const TLcdDigitLayout layout = DrawnDigitLayout();
    return QRect(layout.Left + (position - 1) * layout.Pitch, layout.Top, FDigitWidth,
                 FDigitHeight);
}

QFont TLcdDisplay::SymbolFont() const {
    // Without a size of its own the symbols take the size of the desktop's text, which the
    // display inherits from its window, as a readout's labels would.
    QFont font(QStringLiteral("Arial"));
    if (FFontSize > 0)
        font.setPointSize(FFontSize);
    else if (this->font().pointSizeF() > 0)
        font.setPointSizeF(this->font().pointSizeF());
    else
        font.setPixelSize(this->font().pixelSize());
    font.setBold(FFontStyle.Contains(fsBold));
    font.setItalic(FFontStyle.Contains(fsItalic));
    font.setUnderline(FFontStyle.Contains(fsUnderline));
    font.setStrikeOut(FFontStyle.Contains(fsStrikeOut));
    return font;
}

int TLcdDisplay::DigitAt(QPoint point) const {
    const int symbolWidth = LcdSymbolBlockWidth(QFontMetrics(SymbolFont()));
    const TLcdDigitLayout layout = LcdLayOutDigits(width(), height(), FNumDigits, FDigitWidth,
                                                   FDigitHeight, FDigitLineWidth, symbolWidth);
    return LcdDigitAt(point, size(), layout, FNumDigits);
}

QString TLcdDisplay::ReadoutText() const {
    return LcdReadoutText(FNumDigits, FValue, FDecimalPoint, FSymbols);
}

void TLcdDisplay::AnnounceReadout() {
    // Nothing listens most of the time; the text is not even made then.
    if (!QAccessible::isActive())
        return;
    const QString text = ReadoutText();
    if (text == FSpokenText)
        return;
    const QString before = std::exchange(FSpokenText, text);
    QAccessibleTextUpdateEvent textChange(this, 0, before, text);
    QAccessible::updateAccessibility(&textChange);
    QAccessibleEvent nameChange(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChange);
}

void TLcdDisplay::mousePressEvent(QMouseEvent *event) {
    const int digit = DigitAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || digit == 0) {
        event->ignore();
        return;
    }
    FPressedDigit = digit;
    event->accept();
}

void TLcdDisplay::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || FPressedDigit == 0) {
        event->ignore();
        return;
    }
    const int digit = DigitAt(event->position().toPoint());
    const bool click = digit == FPressedDigit;
    FPressedDigit = 0;
    event->accept();
    if (click)
        emit OnDigitClick(this, digit);
}

void TLcdDisplay::wheelEvent(QWheelEvent *event) {
    const int digit = DigitAt(event->position().toPoint());
    if (digit == 0) {
        event->ignore();
        return;
    }
    // Parts of a notch count toward the digit they were turned over only.
    if (digit != FWheelDigit) {
        FWheel.Reset();
        FWheelDigit = digit;
    }
    event->accept();
    if (const int notches = FWheel.Add(TWheelNotches::EventDelta(*event)))
        emit OnDigitWheel(this, digit, notches);
}

QSize TLcdDisplay::sizeHint() const {
    return QSize(168, 36);
}

void TLcdDisplay::ChangeCells() {
    // The cells are drawn anew by the next paint, once however many setters ran before it.
    FCellsPixelRatio = 0;
    update();
}

void TLcdDisplay::BuildCells() {
    for (int cell = 0; cell < LcdCellCount; ++cell)
        for (int segment = 0; segment < LcdSegmentCount; ++segment)
            FSegmentColors[cell][segment] =
                LcdSegmentLit(cell, segment) ? FLightOnColor : FLightOffColor;

    // The images have the screen's pixel density, so the digits stay sharp on a dense screen
    // while their geometry stays in the control's pixels.
    const qreal ratio = devicePixelRatioF();
    FCellsPixelRatio = ratio;
    const QColor background = ToQColor(FBackgroundColor);
    const QSize pixels(qCeil(FDigitWidth * ratio), qCeil(FDigitHeight * ratio));
    for (int cell = 0; cell < LcdCellCount; ++cell) {
        FCells[cell] = QPixmap();
        if (pixels.isEmpty())
            continue;
        std::array<QColor, LcdSegmentCount> colors;
        for (int segment = 0; segment < LcdSegmentCount; ++segment)
            colors[segment] = ToQColor(FSegmentColors[cell][segment]);
        QPixmap image(pixels);
        image.setDevicePixelRatio(ratio);
        image.fill(background);
        QPainter painter(&image);
        DrawLcdCell(painter, FDigitWidth, FDigitHeight, FDigitLineWidth, colors, background);
        painter.end();
        FCells[cell] = image;
    }
}

void TLcdDisplay::paintEvent(QPaintEvent *event) {
    if (width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    // Changed since the last paint, or moved to a screen of another density.
    bool whole = false;
    if (ratio != FCellsPixelRatio) {
        BuildCells();
        whole = true;
    }

    // The whole face is drawn off-screen and reaches the screen in one copy, so it never
    // flickers; the image is kept from one paint to the next, so outside the region to paint
    // it still shows what is on the screen.
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    if (FOffscreen.size() != pixels || FOffscreen.devicePixelRatio() != ratio) {
        FOffscreen = QPixmap(pixels);
        FOffscreen.setDevicePixelRatio(ratio);
        whole = true;
    }
    QPainter offscreen(&FOffscreen);
    if (!whole)
        offscreen.setClipRegion(event->region());
    DrawFace(offscreen);
    offscreen.end();

    QPainter painter(this);
    painter.drawPixmap(0, 0, FOffscreen);
}

void TLcdDisplay::DrawFace(QPainter &painter) {
    UpdateSymbolBlock();
    painter.fillRect(rect(), ToQColor(FBackgroundColor));

    const TLcdDigitLayout layout = DrawnDigitLayout();
    const TLcdReadout readout(FNumDigits, FValue, FNeededDigits, FDecimalPoint, FCursorShown);
    const QColor lightOn = ToQColor(FLightOnColor);
    const QColor lightOff = ToQColor(FLightOffColor);
    int x = layout.Left;
    for (int position = 1; position <= FNumDigits; ++position) {
        DrawCell(painter, QPoint(x, layout.Top), readout.Cell(position));
        // Every position has its point square, two pixels right of the cell, bottoms aligned.
        const QRect point(x + FDigitWidth + 2, layout.Top + FDigitHeight - FDigitLineWidth,
                          FDigitLineWidth, FDigitLineWidth);
        painter.fillRect(point, readout.PointLit(position) ? lightOn : lightOff);
        x += layout.Pitch;
    }
    // Only the letters cover the face: the block's ground is transparent.
    painter.drawPixmap(FSymbolBlock.Origin + QPoint(0, layout.Top), FSymbolBlock.Image);
}

void TLcdDisplay::DrawCell(QPainter &painter, QPoint at, int cell) {
    painter.drawPixmap(at, FCells[cell]);
}

void TLcdDisplay::UpdateSymbolBlock() {
    const QFont font = SymbolFont();
    const QColor lightOn = ToQColor(FLightOnColor);
    const QColor lightOff = ToQColor(FLightOffColor);
    const qreal ratio = devicePixelRatioF();
    TSymbolBlock &block = FSymbolBlock;
    if (block.Font == font && block.LightOn == lightOn && block.LightOff == lightOff &&
        block.Symbols == FSymbols && block.ControlWidth == width() && block.PixelRatio == ratio)
        return;
    block.Font = font;
    block.LightOn = lightOn;
    block.LightOff = lightOff;
    block.Symbols = FSymbols;
    block.ControlWidth = width();
    block.PixelRatio = ratio;

    const QFontMetrics metrics(font);
    block.Width = LcdSymbolBlockWidth(metrics);
    const auto places = LcdPlaceSymbols(metrics, width(), 0);
    // The image covers every letter's ink, which may reach past its text cell.
    QRect area;
    for (const TLcdSymbolPlace &place : places)
        area |=
            place.Rect | metrics.boundingRect(place.Text)
                             .translated(place.Rect.left(), place.Rect.top() + metrics.ascent());
    area.adjust(-2, -2, 2, 2);
    area.setLeft(std::max(area.left(), 0));
    area.setRight(std::min(area.right(), width() - 1));
    block.Origin = area.topLeft();
    block.Image = QPixmap();
    if (area.isEmpty())
        return;
    block.Image = QPixmap(QSize(qCeil(area.width() * ratio), qCeil(area.height() * ratio)));
    block.Image.setDevicePixelRatio(ratio);
    block.Image.fill(Qt::transparent);
    QPainter painter(&block.Image);
    painter.setFont(font);
    painter.translate(-area.topLeft());
    for (const TLcdSymbolPlace &place : places) {
        painter.setPen(FSymbols.Contains(place.Symbol) ? lightOn : lightOff);
        painter.drawText(place.Rect.left(), place.Rect.top() + metrics.ascent(), place.Text);
    }
}

void TLcdDisplay::changeEvent(QEvent *event) {
    // The symbols follow the window's text size when they have none of their own.
    if (event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}
