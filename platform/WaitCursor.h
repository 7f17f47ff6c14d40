#pragma once

#include <QApplication>

// The wait cursor for as long as a call blocks the window, for example on the generator's
// replies. Does nothing without a widget application.
class TWaitCursor {
public:
    TWaitCursor() : active_(qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (active_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor() {
        if (active_)
            QApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;

private:
    bool active_;
};
