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

// The wait cursor only once a wait inside the scope has blocked the window longer than a moment:
// exchanges that complete at wire speed leave the cursor alone, so a timer that sends often does
// not make it flicker. The port's blocking waits report themselves through Blocked().
class TLazyWaitCursor {
public:
    // How long a wait may take before it counts as blocking the window.
    static constexpr int Moment = 100;

    TLazyWaitCursor() { ++armed_; }
    ~TLazyWaitCursor() {
        if (--armed_ == 0 && shown_) {
            shown_ = false;
            QApplication::restoreOverrideCursor();
        }
    }
    TLazyWaitCursor(const TLazyWaitCursor &) = delete;
    TLazyWaitCursor &operator=(const TLazyWaitCursor &) = delete;

    // A wait has lasted a moment and goes on: shows the cursor while a scope is open.
    static void Blocked() {
        if (armed_ == 0 || shown_ || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        shown_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    static bool Shown() { return shown_; }

private:
    static inline int armed_ = 0;
    static inline bool shown_ = false;
};
