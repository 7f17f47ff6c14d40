/*
 * Gives the panel's port a virtual clock over a GeneratorLine. Instead of sleeping, each wait
 * moves now_ to the line's next event. Receiving, discarding and idling all go through
 * RunUntilReply, and DiscardUntilQuiet and Idle throw away whatever arrives.
 */
#include "sim/VirtualLine.h"

#include <algorithm>

VirtualLine::VirtualLine(GeneratorModel &model, const LineFaults &faults,
                         GeneratorLine::Uniform uniform, int baud, int frameTimeoutMs)
    : line_(model, baud, frameTimeoutMs, faults, std::move(uniform)) {}

bool VirtualLine::SendByte(quint8 b) {
    line_.Send(b, now_);
    return true;
}

// now_ only moves forward, either to the next event or at most to until. With no event left before
// until, it still stops at until and processes once more, so a byte due exactly then is found.
bool VirtualLine::RunUntilReply(Nanos until) {
    for (;;) {
        line_.Process(now_);
        if (line_.DueReply(now_))
            return true;
        const std::optional<Nanos> next = line_.NextEvent();
        if (!next || *next > until) {
            now_ = std::max(now_, until);
            line_.Process(now_);
            return line_.DueReply(now_).has_value();
        }
        now_ = std::max(now_, *next);
    }
}

bool VirtualLine::ReceiveByte(quint8 &b) {
    if (!RunUntilReply(now_ + inputTimeout_))
        return false;
    b = *line_.DueReply(now_);
    line_.PopReply();
    return true;
}

bool VirtualLine::DropArrived() {
    bool dropped = false;
    while (line_.DueReply(now_)) {
        line_.PopReply();
        dropped = true;
    }
    return dropped;
}

void VirtualLine::DiscardUntilQuiet(int quietMs, int giveUpMs) {
    const Nanos quiet = quietMs * GeneratorLine::NanosPerMs;
    const Nanos giveUpAt = now_ + giveUpMs * GeneratorLine::NanosPerMs;
    DropArrived();
    Nanos quietUntil = now_ + quiet;
    // Each arrival restarts the quiet window: with quiet at 50 ms and a byte at 30 ms, the wait
    // runs on to 80 ms. giveUpAt ends the loop however busy the line is.
    while (RunUntilReply(std::min(quietUntil, giveUpAt)) && now_ < giveUpAt) {
        DropArrived();
        quietUntil = now_ + quiet;
    }
    DropArrived();
}

void VirtualLine::Idle(int ms) {
    const Nanos until = now_ + ms * GeneratorLine::NanosPerMs;
    while (RunUntilReply(until))
        DropArrived();
}
