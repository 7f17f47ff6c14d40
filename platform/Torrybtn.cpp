/*
 * A button drawn by hand: a raised, rounded face, a round LED at ledPosition_ and a caption to its
 * right. pressed_ means the left button went down here and is not yet up, and pressedInside_ means
 * it is held with the pointer inside. pressedInside_ drives the sunken look, the one-pixel shift
 * and the LED's down colour. OnClick comes from a release inside after such a press, or from Click
 * while enabled. Each setter stores its value and schedules a repaint.
 */
#include "platform/Torrybtn.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Room between the LED and the caption, and between the caption and the right edge.
constexpr int CaptionGap = 3;
constexpr int CaptionMargin = 3;

} // namespace

TTorryButton::TTorryButton(QWidget *parent) : QWidget(parent) {
    // Takes no keyboard focus; the button is worked by the mouse or by Click.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

TTorryButton::~TTorryButton() = default;

void TTorryButton::SetCaption(const QString &value) {
    caption_ = value;
    // Spoken as words: the line breaks and runs of spaces that place the caption are not read.
    setAccessibleName(value.simplified());
    update();
}

void TTorryButton::SetLedOn(bool value) {
    // Compared before the assignment, so the accessibility event goes out only on a real change,
    // while the repaint happens every time.
    const bool changed = value != ledOn_;
    ledOn_ = value;
    update();
    // The LED is what assistive technology knows as the button's checked state.
    if (changed) {
        QAccessible::State checked;
        // Marks checked as the state that changed; the event carries no new value.
        checked.checked = true;
        QAccessibleStateChangeEvent event(this, checked);
        QAccessible::updateAccessibility(&event);
    }
}

void TTorryButton::Click() {
    // A disabled button ignores Click, as it ignores the mouse.
    if (isEnabled())
        emit OnClick(this);
}

void TTorryButton::SetLedOnColor(const QColor &value) {
    ledOnColor_ = value;
    update();
}

void TTorryButton::SetLedOffColor(const QColor &value) {
    ledOffColor_ = value;
    update();
}

void TTorryButton::SetLedDownColor(const QColor &value) {
    ledDownColor_ = value;
    update();
}

void TTorryButton::SetLedPosition(int value) {
    ledPosition_ = value;
    update();
}

void TTorryButton::SetLedSize(int value) {
    // A negative size becomes 0, so the LED rectangle never has a negative size.
    ledSize_ = qMax(0, value);
    update();
}

void TTorryButton::SetRoundedCornerSize(int value) {
    roundedCornerSize_ = qMax(0, value);
    update();
}

void TTorryButton::SetAlignment(Qt::Alignment value) {
    alignment_ = value;
    update();
}

void TTorryButton::SetWordWrap(bool value) {
    wordWrap_ = value;
    update();
}

QColor TTorryButton::LedColor() const {
    // Held down wins over on and off.
    if (pressedInside_)
        return ledDownColor_;
    return ledOn_ ? ledOnColor_ : ledOffColor_;
}

QRect TTorryButton::LedRect() const {
    // Centred vertically by integer division: with height 20 and size 10 the top is 5, and height
    // 21 also gives 5.
    return QRect(ledPosition_, (height() - ledSize_) / 2, ledSize_, ledSize_);
}

QRect TTorryButton::CaptionRect() const {
    // With ledPosition_ 4 and ledSize_ 10, left is 17; width 100 then leaves 100 - 17 - 3 = 80.
    // One pixel stays free at the top and bottom.
    const int left = ledPosition_ + ledSize_ + CaptionGap;
    return QRect(left, 1, qMax(0, width() - left - CaptionMargin), height() - 2);
}

void TTorryButton::SetLook(bool hovered, bool pressed) {
    // Repaints only when the look changes, since every mouse move while held comes here.
    if (hovered == hovered_ && pressed == pressedInside_)
        return;
    hovered_ = hovered;
    pressedInside_ = pressed;
    update();
}

void TTorryButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();

    // The face: raised, lighter under the pointer, sunken while held down.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor face = pal.color(QPalette::Button);
    if (hovered_ && isEnabled() && !pressedInside_)
        face = face.lighter(106);
    if (pressedInside_)
        face = face.darker(106);
    painter.setPen(QPen(pal.color(QPalette::Shadow), 1));
    painter.setBrush(face);
    painter.drawRoundedRect(frame, roundedCornerSize_, roundedCornerSize_);
    const QRectF bevel = frame.adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(pressedInside_ ? pal.color(QPalette::Dark) : pal.color(QPalette::Light)));
    // Light lines at the top and left, Dark while sunken. They start half a corner size in, so
    // they stay off the rounded corners.
    painter.drawLine(bevel.topLeft() + QPointF(roundedCornerSize_ / 2.0, 0),
                     bevel.topRight() - QPointF(roundedCornerSize_ / 2.0, 0));
    painter.drawLine(bevel.topLeft() + QPointF(0, roundedCornerSize_ / 2.0),
                     bevel.bottomLeft() - QPointF(0, roundedCornerSize_ / 2.0));

    // The LED: a lens with a dark rim and a small highlight.
    const QRect led = LedRect().translated(pressedInside_ ? QPoint(1, 1) : QPoint());
    const QColor color = LedColor();
    // The highlight centre sits a fifth of the LED size up and left of its centre; a 10-pixel LED
    // gives a radius of 6.25.
    QRadialGradient lens(led.center() - QPointF(led.width() / 5.0, led.height() / 5.0),
                         led.width() / 1.6);
    // A brighter highlight when lit or held.
    lens.setColorAt(0, color.lighter(ledOn_ || pressedInside_ ? 160 : 125));
    lens.setColorAt(1, color);
    painter.setPen(QPen(pal.color(QPalette::Shadow).lighter(120), 1));
    painter.setBrush(lens);
    painter.drawEllipse(QRectF(led).adjusted(0.5, 0.5, -0.5, -0.5));

    // The caption.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(
        pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    int flags = int(alignment_);
    if (wordWrap_)
        flags |= Qt::TextWordWrap;
    const QRect caption = CaptionRect().translated(pressedInside_ ? QPoint(1, 1) : QPoint());
    painter.drawText(caption, flags, caption_);
}

void TTorryButton::mousePressEvent(QMouseEvent *event) {
    // Other buttons go to QWidget's handling unchanged.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Stays set after the pointer leaves, so a return while still held looks sunken again.
    pressed_ = true;
    SetLook(true, true);
}

void TTorryButton::mouseMoveEvent(QMouseEvent *event) {
    if (!pressed_)
        return;
    // Moves come here only while held: leaving shows the raised face, and coming back shows the
    // sunken one.
    const bool inside = rect().contains(event->position().toPoint());
    SetLook(inside, inside);
}

void TTorryButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    // Taken before SetLook clears pressedInside_. A press dragged out and released there gives no
    // click.
    const bool click = pressedInside_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    SetLook(rect().contains(event->position().toPoint()), false);
    if (click)
        emit OnClick(this);
}

void TTorryButton::enterEvent(QEnterEvent *) {
    // Entering while still held shows the sunken face again.
    SetLook(true, pressed_);
}

void TTorryButton::leaveEvent(QEvent *) {
    // Leaving always shows the plain face, even while held.
    SetLook(false, false);
}

void TTorryButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget gets no mouse events, so a press in progress would never end.
        pressed_ = false;
        hovered_ = false;
        pressedInside_ = false;
        repaint();
    }
    QWidget::changeEvent(event);
}
