#pragma once

#include <QtGlobal>

class QWheelEvent;

// A mouse wheel in whole notches. A notch of an ordinary wheel turns 15 degrees, 120 units of a
// wheel event's angle; finer wheels and touchpads send parts of a notch, which add up here until
// they make whole ones. The part left over waits for the next turn in the same direction.
class TWheelNotches {
public:
    static constexpr int NotchDelta = 120;

    // The whole notches that this much more turn completes, positive away from the user; the
    // rest is kept. A turn back the other way first drops what was kept.
    int Add(int delta);
    // The part of a notch kept so far.
    int Rest() const { return rest_; }
    void Reset() { rest_ = 0; }

    // A wheel event's turn in angle units, positive for a wheel turned away from the user (or
    // tilted to the right), whichever way the desktop's scrolling runs.
    static int EventDelta(const QWheelEvent &event);

private:
    int rest_ = 0;
};
