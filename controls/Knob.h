#pragma once

#include "controls/Color.h"
#include "controls/Wheel.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QPainter;

// How the knob marks its angle: a short radial line or a dot pressed into the disc.
// In a namespace of its own so that Designer and the window descriptions can name the members.
namespace KnobIndicators {
Q_NAMESPACE
enum TIndicatorType : quint8 { itLine, itCircle };
Q_ENUM_NS(TIndicatorType)
} // namespace KnobIndicators
using KnobIndicators::TIndicatorType;
using enum KnobIndicators::TIndicatorType;

// ---------------------------------------------------------------------------------------------
// The knob's value and geometry, apart from any window, so that they can be driven directly.

// Position bounded by Min and Max; with Max not above Min the range is empty and the position
// turns endlessly.
struct TKnobRange {
    qint32 Min = 0;
    qint32 Max = 127;
    qint32 Position = 0;

    void SetParams(qint32 position, qint32 min, qint32 max);
};

// The position as an angle on the dial, 0..359, 0 at the top, clockwise.
int PositionAngle(qint32 position);

// Angle of a point seen from the centre of a control of the given size, 0..359, 0 straight
// up, clockwise; a point level with the centre counts as 90 to its right and 270 elsewhere.
int PointerAngle(QPoint point, QSize size);

// The position showing the given angle that lies closest to the current one, turning the short
// way round (half a turn goes clockwise).
qint32 NearestPosition(qint32 position, int angle);

// The position a key moves the knob to, or nothing for a key the knob does not use.
std::optional<qint32> KnobKeyStep(int key, const TKnobRange &range, int pageSize);

// Whether a point lies on the disc inscribed in a control of the given size.
bool InsideDisc(QPoint point, QSize size);

// The side a square control takes after a size change: growing either dimension grows both,
// shrinking either shrinks both.
int SquareSide(int storedSide, QSize size);

// The point `inset` pixels inside the radius toward the angle, around (radius, radius).
QPoint IndicatorPoint(int radius, int angle, int inset);

// ---------------------------------------------------------------------------------------------
// The round body that the knob and the arrow pad share. Coordinates name pixels: a figure on
// the box (left, top, right, bottom) covers the pixels left..right-1 and top..bottom-1. A box
// is a QRect whose width and height are right - left and bottom - top.

// The ellipse inscribed in the box, with a 1-pixel pen running through the outer pixels.
QRectF PixelEllipse(const QRect &box);
// The part of the ellipse inscribed in the box that runs counter-clockwise from the ray through
// `start` to the ray through `end` (both seen from the box's centre).
void DrawPixelArc(QPainter &painter, const QRect &box, QPoint start, QPoint end);

// Shaded (lit sphere) or flat disc and its bevel. Changes only with size and colours.
void DrawDiscBody(QPainter &painter, QSize size, bool shadow, TColor shadowColor);
// The rim: the lower-right half black (grey when disabled), the upper-left half black only
// while the control has the focus.
void DrawDiscRim(QPainter &painter, QSize size, bool enabled, bool focused);

// Whether the control keeps a key from the window's shortcuts: the keys it uses and typed text
// (a digit typed on a focused knob must not act on the panel behind it), unless Ctrl, Alt or
// Meta make the key a command.
bool KeepsKeyFromShortcuts(const QKeyEvent &key, bool usedByControl);

// A drawing that changes only with the control's size and a few properties, kept at the
// screen's pixel ratio. The owner drops it whenever one of those properties changes.
class TPixmapCache {
public:
    void Drop() { pixmap_ = QPixmap(); }
    // Drops the drawing when the event changes the system colours it was drawn in; true then.
    bool DropOnLookChange(const QEvent *event);
    const QPixmap &Get(QSize size, qreal devicePixelRatio,
                       const std::function<void(QPainter &)> &draw);

private:
    QPixmap pixmap_;
    QSize size_;
    qreal devicePixelRatio_ = 1;
};

// ---------------------------------------------------------------------------------------------

// A round knob turned by dragging around its centre or with the keyboard. One position unit
// is one degree of rotation.
class TKnob : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)
    Q_PROPERTY(quint32 LineColor READ LineColor WRITE SetLineColor)
    Q_PROPERTY(bool Shadow READ Shadow WRITE SetShadow)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE SetShadowColor)
    Q_PROPERTY(TIndicatorType IndicatorType READ IndicatorType WRITE SetIndicatorType)

public:
    explicit TKnob(QWidget *parent = nullptr);
    ~TKnob() override;

    qint32 Min() const { return range_.Min; }
    void SetMin(qint32 value);
    qint32 Max() const { return range_.Max; }
    void SetMax(qint32 value);
    qint32 Position() const { return range_.Position; }
    void SetPosition(qint32 value);
    // Stores all three, keeping the range and the position consistent; raises OnChange.
    void SetParams(qint32 position, qint32 min, qint32 max);

    quint16 PageSize() const { return pageSize_; }
    void SetPageSize(quint16 value) { pageSize_ = value; }
    TColor LineColor() const { return lineColor_; }
    void SetLineColor(TColor value);
    bool Shadow() const { return shadow_; }
    void SetShadow(bool value);
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor value);
    TIndicatorType IndicatorType() const { return indicatorType_; }
    void SetIndicatorType(TIndicatorType value);

    // A left-button drag is in progress.
    bool Dragging() const { return dragging_; }

    // Turns the knob by a number of steps (one unit of Position each) with one OnChange, as the
    // wheel and assistive technology turn it; a disabled knob stays where it is.
    void Step(qint32 steps);

signals:
    // After every assignment of Position, Min or Max, changed or not.
    void OnChange(TKnob *Sender);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void TrackPointer(QPoint point);
    void PaintIndicator(QPainter &painter) const;

    TKnobRange range_;
    quint16 pageSize_ = 10;
    TColor lineColor_ = clActiveCaption;
    bool shadow_ = false;
    TColor shadowColor_ = clBlack;
    TIndicatorType indicatorType_ = itLine;

    int side_ = 0;
    int radius_ = 20;
    int pointerAngle_ = 0;
    int dragAngle_ = 0;
    bool dragging_ = false;
    TWheelNotches wheel_;
    TPixmapCache disc_;
};
