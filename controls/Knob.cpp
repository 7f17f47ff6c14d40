#include "controls/Knob.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtMath>
#include <cmath>

namespace {

// Position arithmetic wraps around 32 bits as the panel's difference of positions expects,
// instead of overflowing.
qint32 WrappingAdd(qint32 a, qint64 b) {
    return qint32(quint32(qint64(a) + b));
}

// The box (left, top, right, bottom), right and bottom exclusive.
QRect Box(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

QPointF PixelCentre(QPoint point) {
    return QPointF(point) + QPointF(0.5, 0.5);
}

QPen Pen(TColor color, qreal width) {
    QPen pen(ToQColor(color), width);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

void TKnobRange::SetParams(qint32 position, qint32 min, qint32 max) {
    if (min != Min) {
        Min = min;
        if (Min > Max)
            Max = min;
    }
    if (max != Max) {
        Max = max;
        if (Max < Min)
            Min = max;
    }
    // Compared, not subtracted: a range as wide as the integers must not overflow into "empty".
    if (Max > Min) {
        if (position < min)
            position = min;
        if (position > max)
            position = max;
    }
    Position = position;
}

int PositionAngle(qint32 position) {
    return ((position % 360) + 360) % 360;
}

int PointerAngle(QPoint point, QSize size) {
    const int cx = size.width() / 2;
    const int cy = size.height() / 2;
    if (point.y() == cy)
        return point.x() > cx ? 90 : 270;
    const double degrees = std::atan2(double(point.x() - cx), double(cy - point.y())) * 180 / M_PI;
    const int angle = int(std::lround(degrees));
    return angle < 0 ? angle + 360 : angle;
}

qint32 NearestPosition(qint32 position, int angle) {
    const int d = angle % 360 - PositionAngle(position);
    if (d > 180)
        return WrappingAdd(position, d - 360);
    if (d < -180)
        return WrappingAdd(position, d + 360);
    return WrappingAdd(position, d);
}

std::optional<qint32> KnobKeyStep(int key, const TKnobRange &range, int pageSize) {
    switch (key) {
    case Qt::Key_PageUp:
        return WrappingAdd(range.Position, pageSize);
    case Qt::Key_PageDown:
        return WrappingAdd(range.Position, -qint64(pageSize));
    case Qt::Key_End:
        return range.Max;
    case Qt::Key_Home:
        return range.Min;
    case Qt::Key_Left:
    case Qt::Key_Down:
        return WrappingAdd(range.Position, -1);
    case Qt::Key_Up:
    case Qt::Key_Right:
        return WrappingAdd(range.Position, 1);
    default:
        return std::nullopt;
    }
}

bool InsideDisc(QPoint point, QSize size) {
    if (size.isEmpty())
        return false;
    const double rx = size.width() / 2.0;
    const double ry = size.height() / 2.0;
    const double dx = (point.x() + 0.5 - rx) / rx;
    const double dy = (point.y() + 0.5 - ry) / ry;
    return dx * dx + dy * dy <= 1.0;
}

int SquareSide(int storedSide, QSize size) {
    const int width = size.width();
    const int height = size.height();
    if (storedSide < height || storedSide < width)
        return qMax(width, height);
    if (storedSide > height || storedSide > width)
        return qMin(width, height);
    return storedSide;
}

QPoint IndicatorPoint(int radius, int angle, int inset) {
    const double theta = angle * M_PI / 180;
    const double length = radius - inset;
    return QPoint(radius + int(std::lround(length * std::sin(theta))),
                  radius - int(std::lround(length * std::cos(theta))));
}

bool KeepsKeyFromShortcuts(const QKeyEvent &key, bool usedByControl) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (usedByControl)
        return true;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

QRectF PixelEllipse(const QRect &box) {
    // The pen runs through the centres of the outermost pixels of the box.
    return QRectF(box.x() + 0.5, box.y() + 0.5, qMax(0, box.width() - 1),
                  qMax(0, box.height() - 1));
}

void DrawPixelArc(QPainter &painter, const QRect &box, QPoint start, QPoint end) {
    const QRectF ellipse = PixelEllipse(box);
    const double cx = box.x() + box.width() / 2.0;
    const double cy = box.y() + box.height() / 2.0;
    const double rx = qMax(ellipse.width() / 2, 0.5);
    const double ry = qMax(ellipse.height() / 2, 0.5);
    // The rays are taken on the screen; the painter measures arcs by the ellipse's parameter.
    auto parameterAngle = [&](QPoint p) {
        const double dx = p.x() - cx;
        const double dy = cy - p.y();
        return std::atan2(dy * rx, dx * ry) * 180 / M_PI;
    };
    const double from = parameterAngle(start);
    double span = parameterAngle(end) - from;
    while (span <= 0)
        span += 360;
    painter.drawArc(ellipse, qRound(from * 16), qRound(span * 16));
}

void DrawDiscBody(QPainter &painter, QSize size, bool shadow, TColor shadowColor) {
    const int width = size.width();
    const int height = size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect outline = Box(2, 2, width - 2, height - 2);
    const TColor body = ColorToRGB(shadowColor);
    if (shadow) {
        // Ellipses shrinking toward a point a third of the way in from the top-left corner while
        // their colour goes to white: a lit sphere.
        const int n = width / 2;
        const QRect highlight = Box(width / 3, height / 3, width / 3, height / 3);
        for (int i = 0; n > 0 && i <= n; ++i) {
            const TColor color = MixColor(body, clWhite, n, i);
            painter.setPen(Pen(i == 0 ? clBtnFace : color, 1));
            painter.setBrush(ToQColor(color));
            painter.drawEllipse(PixelEllipse(InterpolateRect(outline, highlight, n, i)));
        }
    } else {
        painter.setPen(Pen(clBtnFace, 1));
        painter.setBrush(ToQColor(body));
        painter.drawEllipse(PixelEllipse(outline));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Pen(clBtnHighlight, 2));
    DrawPixelArc(painter, Box(2, 2, width, height), QPoint(width, 0), QPoint(0, height));
    painter.setPen(Pen(clBtnShadow, 2));
    DrawPixelArc(painter, Box(1, 1, width - 1, height - 1), QPoint(0, height), QPoint(width, 0));
}

void DrawDiscRim(QPainter &painter, QSize size, bool enabled, bool focused) {
    const int width = size.width();
    const int height = size.height();
    const QRect rim = Box(0, 0, width, height);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Pen(enabled ? clBlack : clBtnShadow, 1));
    DrawPixelArc(painter, rim, QPoint(0, height), QPoint(width, 0));
    painter.setPen(Pen(focused ? clBlack : clBtnShadow, 1));
    DrawPixelArc(painter, rim, QPoint(width, 0), QPoint(0, height));
}

const QPixmap &TPixmapCache::Get(QSize size, qreal devicePixelRatio,
                                 const std::function<void(QPainter &)> &draw) {
    if (!pixmap_.isNull() && size_ == size && devicePixelRatio_ == devicePixelRatio)
        return pixmap_;
    size_ = size;
    devicePixelRatio_ = devicePixelRatio;
    pixmap_ = QPixmap();
    if (size.isEmpty())
        return pixmap_;
    pixmap_ =
        QPixmap(qCeil(size.width() * devicePixelRatio), qCeil(size.height() * devicePixelRatio));
    pixmap_.setDevicePixelRatio(devicePixelRatio);
    pixmap_.fill(Qt::transparent);
    QPainter painter(&pixmap_);
    draw(painter);
    return pixmap_;
}

bool TPixmapCache::DropOnLookChange(const QEvent *event) {
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
        Drop();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------

TKnob::TKnob(QWidget *parent) : QWidget(parent) {
    // A tab stop; a press on the disc takes the focus itself, a press beside it does not.
    setFocusPolicy(Qt::TabFocus);
    // The pointer's angle is followed before any press, since a press turns to it.
    setMouseTracking(true);
    resize(40, 40);
}

TKnob::~TKnob() = default;

void TKnob::SetMin(qint32 value) {
    SetParams(range_.Position, value, range_.Max);
}

void TKnob::SetMax(qint32 value) {
    SetParams(range_.Position, range_.Min, value);
}

void TKnob::SetPosition(qint32 value) {
    SetParams(value, range_.Min, range_.Max);
}

void TKnob::SetParams(qint32 position, qint32 min, qint32 max) {
    range_.SetParams(position, min, max);
    update();
    emit OnChange(this);
}

void TKnob::Step(qint32 steps) {
    if (!isEnabled())
        return;
    SetPosition(WrappingAdd(range_.Position, steps));
}

void TKnob::SetLineColor(TColor value) {
    // The button face would make the line vanish on the panel.
    if (value == lineColor_ || value == clBtnFace)
        return;
    lineColor_ = value;
    update();
}

void TKnob::SetShadow(bool value) {
    shadow_ = value;
    disc_.Drop();
    update();
}

void TKnob::SetShadowColor(TColor value) {
    shadowColor_ = value;
    disc_.Drop();
    update();
}

void TKnob::SetIndicatorType(TIndicatorType value) {
    indicatorType_ = value;
    update();
}

bool TKnob::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (KeepsKeyFromShortcuts(*key, KnobKeyStep(key->key(), range_, pageSize_).has_value())) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TKnob::paintEvent(QPaintEvent *) {
    // Qt's backing store is the off-screen image: what is drawn here reaches the screen in one
    // copy. The corners are left alone so that the parent's own pixels show there.
    QPainter painter(this);
    const QSize area = size();
    painter.drawPixmap(0, 0, disc_.Get(area, devicePixelRatioF(), [&](QPainter &p) {
        DrawDiscBody(p, area, shadow_, shadowColor_);
    }));
    DrawDiscRim(painter, area, isEnabled(), hasFocus());
    PaintIndicator(painter);
}

void TKnob::PaintIndicator(QPainter &painter) const {
    const int angle = PositionAngle(range_.Position);
    const QPoint at = IndicatorPoint(radius_, angle, 12);
    painter.setRenderHint(QPainter::Antialiasing);
    if (indicatorType_ == itCircle) {
        // A dot pressed into the disc, lighter while the knob is dragged.
        const TColor body = ColorToRGB(shadowColor_);
        const QRect dot = Box(at.x() - 6, at.y() - 6, at.x() + 6, at.y() + 6);
        painter.setPen(Pen(body, 1));
        painter.setBrush(ToQColor(dragging_ ? MixColor(body, clWhite, 100, 70) : body));
        painter.drawEllipse(PixelEllipse(dot));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Pen(clBtnShadow, 1));
        DrawPixelArc(painter, dot, at + QPoint(6, -6), at + QPoint(-6, 6));
        painter.setPen(Pen(clWhite, 1));
        DrawPixelArc(painter, dot, at + QPoint(-6, 6), at + QPoint(6, -6));
    } else {
        // A radial mark with a light edge.
        const QPoint end = IndicatorPoint(radius_, angle, 5);
        const QPoint edge(1, 1);
        painter.setPen(Pen(clBtnHighlight, 1));
        painter.drawLine(PixelCentre(at + edge), PixelCentre(end + edge));
        painter.setPen(Pen(lineColor_, 1));
        painter.drawLine(PixelCentre(at), PixelCentre(end));
    }
}

void TKnob::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int side = SquareSide(side_, size());
    side_ = side;
    radius_ = side / 2;
    disc_.Drop();
    if (size() != QSize(side, side))
        resize(side, side);
}

void TKnob::TrackPointer(QPoint point) {
    pointerAngle_ = PointerAngle(point, size());
}

void TKnob::mousePressEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    // The pointer usually got here by a move; a press without one (a touch) turns to it too.
    TrackPointer(point);
    if (event->button() == Qt::LeftButton && InsideDisc(point, size())) {
        setFocus(Qt::MouseFocusReason);
        dragging_ = true;
        // Without this a first move back to where the previous drag ended would be missed.
        dragAngle_ = pointerAngle_;
        SetPosition(NearestPosition(range_.Position, pointerAngle_));
        update();
    }
    event->accept();
}

void TKnob::mouseMoveEvent(QMouseEvent *event) {
    TrackPointer(event->position().toPoint());
    if (dragging_ && pointerAngle_ != dragAngle_) {
        dragAngle_ = pointerAngle_;
        SetPosition(NearestPosition(range_.Position, pointerAngle_));
    }
    event->accept();
}

void TKnob::mouseReleaseEvent(QMouseEvent *event) {
    TrackPointer(event->position().toPoint());
    if (dragging_) {
        const qint32 position = NearestPosition(range_.Position, pointerAngle_);
        if (position != range_.Position)
            SetPosition(position);
    }
    dragging_ = false;
    update();
    event->accept();
}

void TKnob::wheelEvent(QWheelEvent *event) {
    // One notch is one step, as one degree of dragging is; parts of a notch wait for the rest.
    if (!isEnabled()) {
        wheel_.Reset();
        event->ignore();
        return;
    }
    if (const int notches = wheel_.Add(TWheelNotches::EventDelta(*event)))
        Step(notches);
    event->accept();
}

void TKnob::keyPressEvent(QKeyEvent *event) {
    if (const auto position = KnobKeyStep(event->key(), range_, pageSize_))
        SetPosition(*position);
    // Keys the knob does not use stop here too: the panel behind it must not take them for
    // typed input.
    event->accept();
}

void TKnob::keyReleaseEvent(QKeyEvent *event) {
    event->accept();
}

void TKnob::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void TKnob::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    dragging_ = false;
    update();
}

void TKnob::changeEvent(QEvent *event) {
    // The disc's outline and bevel use the system colours.
    if (disc_.DropOnLookChange(event) || event->type() == QEvent::EnabledChange)
        update();
    // Part of a notch turned before the knob was disabled is not kept for afterwards.
    if (event->type() == QEvent::EnabledChange)
        wheel_.Reset();
    QWidget::changeEvent(event);
}
