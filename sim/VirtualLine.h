#pragma once

#include "platform/CommPort.h"
#include "sim/GeneratorLine.h"

// The panel's port to a GeneratorLine on a virtual clock: a receive lets virtual time run until a
// reply byte has crossed the line or the input time-out has passed, and a send puts the byte on
// the line at once. Seconds of a faulty line pass in microseconds, the same in every run.
class VirtualLine : public CommPort {
public:
    using Nanos = GeneratorLine::Nanos;

    VirtualLine(GeneratorModel &model, const LineFaults &faults, GeneratorLine::Uniform uniform,
                int baud = 19200, int frameTimeoutMs = GeneratorModel::FrameTimeoutMs);

    void SetInputTimeout(int ms) { inputTimeout_ = ms * GeneratorLine::NanosPerMs; }
    bool IsPortOpen() const override { return true; }
    bool SendByte(quint8 b) override;
    bool ReceiveByte(quint8 &b) override;
    void DiscardUntilQuiet(int quietMs, int giveUpMs) override;
    // Time passes with no receive waiting: what arrives meanwhile is dropped, as the serial port
    // driver's polling drops it.
    void Idle(int ms);
    Nanos Now() const { return now_; }

private:
    // Lets time run up to until, stopping at the first reply byte there: true with now_ at it.
    bool RunUntilReply(Nanos until);
    // Takes every reply byte that has arrived by now; true when there was one.
    bool DropArrived();

    GeneratorLine line_;
    Nanos now_ = 0;
    Nanos inputTimeout_ = 1000 * GeneratorLine::NanosPerMs;
};
