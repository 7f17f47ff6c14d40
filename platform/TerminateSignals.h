#pragma once

// Ctrl+C, a terminal's end and a session's end (SIGINT, SIGHUP, SIGTERM) as an event the
// program's loop can wait for, so it ends between two exchanges with the generator and leaves
// the link properly. Where the system has no such signals the calls do nothing.

// Installs the handlers; call once, early.
void CatchTerminateSignals();
// One of the signals came.
bool TerminateSignalArrived();
// Becomes readable when a signal comes; -1 when the signals are not caught.
int TerminateSignalSocket();

// Runs the event loop for ms milliseconds (a negative ms: for good) or until one of the signals
// comes; false once one came, also before the call.
bool WaitUnlessTerminated(long long ms);
