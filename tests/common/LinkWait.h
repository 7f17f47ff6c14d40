#pragma once

// Waiting for the connection window's link thread, as a test does instead of sleeping: until it
// has done every exchange it was given, and its results were delivered.

#include "link/Prefs.h"

#include <QSignalSpy>

inline bool WaitForLink(TConnectionForm &form, int timeoutMs = 20000) {
    if (form.LinkIdle())
        return true;
    QSignalSpy idle(&form, &TConnectionForm::LinkFellIdle);
    return idle.wait(timeoutMs) || form.LinkIdle();
}

// SetConnected, waited for; the enter handshake's result (false for a disconnect).
inline bool ConnectAndWait(TConnectionForm &form, bool connect) {
    bool entered = false;
    form.SetConnected(connect, &form, [&entered](bool result) { entered = result; });
    WaitForLink(form);
    return entered;
}
