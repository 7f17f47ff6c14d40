#include "controls/arrowkey.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>

namespace {

QPen Pen(TColor color, qreal width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QPen pen(ToQColor(color), width);
    pen.setCapStyle(cap);
    return pen;
}

QPointF PixelCentre(QPoint point) {
    return QPointF(point) + QPointF(0.5, 0.5);
}

QPolygonF PixelPolygon(const QPolygon &polygon) {
    QPolygonF result;
    for (const QPoint &corner : polygon)
        result << PixelCentre(corner);
    return result;
}

// Thick pens end round, so that the grooves fade into the disc.
void DrawGroove(QPainter &painter, TColor color, qreal width, QPoint from, QPoint to) {
    painter.setPen(Pen(color, width, width > 1 ? Qt::RoundCap : Qt::FlatCap));
    painter.drawLine(PixelCentre(from), PixelCentre(to));
}

void DrawGrooves(QPainter &painter, QSize size) {
    const auto [upperLeft, lowerRight] = GrooveEnds(size);
    const int a = upperLeft.x(), ay = upperLeft.y();
    const int b = lowerRight.x(), by = lowerRight.y();
    const TColor grey = RGBColor(128, 128, 128);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Pen(clBtnShadow, 1));
    painter.drawEllipse(PixelEllipse(QRect(3, 3, size.width() - 6, size.height() - 6)));
    DrawGroove(painter, clBtnShadow, 5, {a + 1, ay + 1}, {b - 1, by - 1});
    DrawGroove(painter, clBtnFace, 5, {b - 1, ay + 1}, {a + 1, by - 1});
    DrawGroove(painter, clWhite, 3, {b, ay}, {a, by});
    DrawGroove(painter, grey, 1, {b - 1, ay - 1}, {a - 1, by - 1});
    DrawGroove(painter, clWhite, 3, {a, ay}, {b, by});
}

} // namespace

TArrowButton ArrowButtonAt(QPoint point, QSize size) {
    const int x = point.x();
    const int y = point.y();
    const int cx = size.width() / 2;
    const int cy = size.height() / 2;
    const qint64 r = cx - 2;
    const qint64 dx = x - cx;
    const qint64 dy = y - cy;
    if (dx * dx + dy * dy > r * r)
        return abNone;
    const int t = size.width() - x;
    if (x < y)
        return y > t ? abBottom : y < t ? abLeft : abNone;
    if (x > y)
        return y > t ? abRight : y < t ? abTop : abNone;
    return abNone;
}

TArrowButton ArrowOfKey(int key) {
    switch (key) {
    case Qt::Key_Left:
        return abLeft;
    case Qt::Key_Up:
        return abTop;
    case Qt::Key_Right:
        return abRight;
    case Qt::Key_Down:
        return abBottom;
    default:
        return abNone;
    }
}

QPolygon ArrowTriangle(TArrowButton arrow, QSize size, QPoint offset) {
    const int width = size.width();
    const int height = size.height();
    struct Shape {
        QPoint centre;
        QPointF corners[3]; // in units of width / 37
    };
    Shape shape;
    switch (arrow) {
    case abTop:
        shape = {{width / 2, height / 4}, {{-3, 2}, {0, -4}, {3, 2}}};
        break;
    case abBottom:
        shape = {{width / 2, (3 * height) / 4}, {{-3, -2}, {0, 4}, {3, -2}}};
        break;
    case abLeft:
        shape = {{width / 4, height / 2}, {{2, -3}, {-4, 0}, {2, 3}}};
        break;
    case abRight:
        shape = {{(3 * width) / 4, height / 2}, {{-2, -3}, {4, 0}, {-2, 3}}};
        break;
    case abNone:
        return {};
    }
    const QPointF centre(shape.centre + offset);
    const double unit = width / 37.0;
    QPolygon triangle;
    for (const QPointF &corner : shape.corners) {
        const QPointF at = centre + corner * unit;
        triangle << QPoint(int(std::lround(at.x())), int(std::lround(at.y())));
    }
    return triangle;
}

std::pair<QPoint, QPoint> GrooveEnds(QSize size) {
    const double k = 1 - std::sqrt(2.0) / 2;
    const double K = 1 + std::sqrt(2.0) / 2;
    const int rx = size.width() / 2;
    const int ry = size.height() / 2;
    auto round = [](double v) { return int(std::lround(v)); };
    return {QPoint(round(k * rx) + 2, round(k * ry) + 2),
            QPoint(round(K * rx) - 2, round(K * ry) - 2)};
}

// ---------------------------------------------------------------------------------------------

TArrowKey::TArrowKey(QWidget *parent) : QWidget(parent) {
    // A tab stop; a press on an arrow takes the focus itself, a press beside them does not.
    setFocusPolicy(Qt::TabFocus);
    // The arrow under the pointer is drawn lighter, so the pointer is followed without a press.
    setMouseTracking(true);
    keyLook_.setSingleShot(true);
    keyLook_.setInterval(KeyPressLook);
    connect(&keyLook_, &QTimer::timeout, this, [this] { SetButton(abNone); });
    resize(40, 40);
}

TArrowKey::~TArrowKey() = default;

void TArrowKey::SetShadow(bool value) {
    if (value == shadow_)
        return;
    shadow_ = value;
    disc_.Drop();
    update();
}

void TArrowKey::SetShadowColor(TColor value) {
    if (value == shadowColor_)
        return;
    shadowColor_ = value;
    disc_.Drop();
    update();
}

void TArrowKey::SetButton(TArrowButton value) {
    if (value == button_)
        return;
    button_ = value;
    update();
    if (value != abNone)
        emit OnChange(this, value);
}

void TArrowKey::SetFocusColor(TColor value) {
    if (value == focusColor_)
        return;
    focusColor_ = value;
    update();
}

void TArrowKey::SetHover(TArrowButton value) {
    if (value == hover_)
        return;
    hover_ = value;
    update();
}

bool TArrowKey::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (KeepsKeyFromShortcuts(*key, ArrowOfKey(key->key()) != abNone)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TArrowKey::paintEvent(QPaintEvent *) {
    // Qt's backing store is the off-screen image; the corners show the parent's own pixels.
    QPainter painter(this);
    const QSize area = size();
    painter.drawPixmap(0, 0, disc_.Get(area, devicePixelRatioF(), [&](QPainter &p) {
        DrawDiscBody(p, area, shadow_, shadowColor_);
        DrawGrooves(p, area);
    }));
    DrawDiscRim(painter, area, isEnabled(), hasFocus());
    PaintArrows(painter);
}

void TArrowKey::PaintArrows(QPainter &painter) const {
    const TColor color = ColorToRGB(focusColor_);
    const QColor light = ToQColor(MixColor(color, clWhite, 100, 70));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Pen(clBlack, 1));
    for (TArrowButton arrow : {abTop, abBottom, abLeft, abRight}) {
        // An idle arrow stands over its black shadow; a pressed one sinks into the shadow's
        // place and shows only there, lighter.
        painter.setBrush(arrow == button_ ? light : Qt::black);
        painter.drawPolygon(PixelPolygon(ArrowTriangle(arrow, size(), QPoint(1, 1))));
        if (arrow == button_)
            continue;
        painter.setBrush(arrow == hover_ ? light : ToQColor(color));
        painter.drawPolygon(PixelPolygon(ArrowTriangle(arrow, size(), QPoint(-1, -1))));
    }
}

void TArrowKey::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int side = SquareSide(side_, size());
    side_ = side;
    disc_.Drop();
    if (size() != QSize(side, side))
        resize(side, side);
}

void TArrowKey::mousePressEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        SetButton(ArrowButtonAt(point, size()));
    if (button_ != abNone)
        setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TArrowKey::mouseMoveEvent(QMouseEvent *event) {
    // The press stays on the arrow where it began; only the lighter look follows the pointer.
    SetHover(ArrowButtonAt(event->position().toPoint(), size()));
    event->accept();
}

void TArrowKey::mouseReleaseEvent(QMouseEvent *event) {
    SetButton(abNone);
    event->accept();
}

void TArrowKey::leaveEvent(QEvent *event) {
    SetHover(abNone);
    QWidget::leaveEvent(event);
}

void TArrowKey::Press(TArrowButton arrow) {
    if (!isEnabled())
        return;
    if (arrow != abNone) {
        // A key's automatic repeat comes faster than the pressed look lasts; each repeat is a
        // press of its own and is reported as one.
        if (keyLook_.isActive() && button_ == arrow)
            button_ = abNone;
        SetButton(arrow);
    }
    // The pressed look lasts a moment, ended by a timer so that nothing waits here.
    if (button_ != abNone)
        keyLook_.start();
}

void TArrowKey::keyPressEvent(QKeyEvent *event) {
    Press(ArrowOfKey(event->key()));
    // Keys the pad does not use stop here too: the panel behind it must not take them for
    // typed input.
    event->accept();
}

void TArrowKey::keyReleaseEvent(QKeyEvent *event) {
    event->accept();
}

void TArrowKey::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void TArrowKey::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

void TArrowKey::changeEvent(QEvent *event) {
    // The disc's outline, bevel and grooves use the system colours.
    if (disc_.DropOnLookChange(event) || event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
