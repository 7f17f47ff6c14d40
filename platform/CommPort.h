#pragma once

#include <QDeadlineTimer>
#include <QtGlobal>

// The serial port as the link uses it: one byte at a time, blocking, with the port's own
// time-outs. The program's port is TCommPortDriver; tests put an in-memory generator behind it.
class CommPort {
public:
    virtual ~CommPort() = default;
    virtual bool IsPortOpen() const = 0;
    // Queues one byte; false when the port would not take it within its output time-out.
    virtual bool SendByte(quint8 b) = 0;
    // Returns as soon as a byte is there; false once the input time-out passed without one.
    virtual bool ReceiveByte(quint8 &b) = 0;
    // Drops what has arrived, and what arrives, until no byte has come for quietMs; gives up
    // after giveUpMs on a line that does not fall silent. The link waits for this before an
    // exchange that follows a failed one. This form, for ports without a clock of their own,
    // takes a receive that times out for the silence.
    virtual void DiscardUntilQuiet(int quietMs, int giveUpMs) {
        Q_UNUSED(quietMs);
        const QDeadlineTimer giveUp(giveUpMs);
        quint8 stale = 0;
        while (!giveUp.hasExpired() && ReceiveByte(stale)) {
        }
    }
};
