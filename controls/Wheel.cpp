#include "controls/Wheel.h"

#include <QWheelEvent>

int TWheelNotches::Add(int delta) {
    if ((delta > 0 && rest_ < 0) || (delta < 0 && rest_ > 0))
        rest_ = 0;
    // Summed in 64 bits: a flood of events must not overflow into the other direction.
    const qint64 sum = qint64(rest_) + delta;
    const qint64 notches = sum / NotchDelta;
    rest_ = int(sum - notches * NotchDelta);
    return int(notches);
}

int TWheelNotches::EventDelta(const QWheelEvent &event) {
    const QPoint angle = event.angleDelta();
    // A tilt to the right reports a negative x.
    qint64 delta = angle.y() != 0 ? angle.y() : -qint64(angle.x());
    // Natural scrolling turns the reported direction round; the hand's stays what counts.
    if (event.inverted())
        delta = -delta;
    const qint64 limit = qint64(NotchDelta) * 1000;
    return int(qBound(-limit, delta, limit));
}
