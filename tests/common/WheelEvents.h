#pragma once

// Mouse wheel events as the window system delivers them: to the widget under the pointer, passed
// on to its parents while none accepts them.

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

// A turn of angle units at a point of the widget (120 a notch), positive away from the user;
// true when some widget took it.
inline bool TurnWheel(QWidget *widget, QPoint at, int delta, bool inverted = false,
                      Qt::Orientation orientation = Qt::Vertical) {
    const QPoint angle = orientation == Qt::Vertical ? QPoint(0, delta) : QPoint(delta, 0);
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, inverted);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}
