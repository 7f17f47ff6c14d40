/*
 * Places a GeneratorModel's traffic on a nanosecond timeline. Send stamps each panel byte with the
 * time its last bit lands. Process feeds the model every byte due by now and hands its answer to
 * ScheduleReply, which applies the faults and queues the reply bytes back to back. Both queues
 * stay in time order, so DueReply, PopReply and NextEvent look only at their fronts.
 */
#include "sim/GeneratorLine.h"

#include <algorithm>

GeneratorLine::GeneratorLine(GeneratorModel &model, int baud, int frameTimeoutMs,
                             const LineFaults &faults, Uniform uniform)
    : model_(model), frameTimeout_(frameTimeoutMs * NanosPerMs), faults_(faults),
      uniform_(std::move(uniform)) {
    if (baud > 0)
        byteTime_ = 10 * 1000000000LL / baud; // start, eight data bits, stop
}

bool GeneratorLine::Chance(double share) {
    if (share <= 0)
        return false;
    if (share >= 1)
        return true;
    return uniform_() < share;
}

void GeneratorLine::Send(quint8 byte, Nanos now) {
    // A byte is there once its last bit has crossed the line.
    lastArrival_ = std::max(now, lastArrival_) + byteTime_;
    arrivals_.push_back({lastArrival_, byte});
}

void GeneratorLine::ScheduleReply(const QByteArray &reply, Nanos ready, bool faulty) {
    if (faulty && faults_.silent)
        return;
    if (faulty && faults_.lateMaxMs > 0 && Chance(faults_.lateShare)) {
        Nanos late = faults_.lateMinMs * NanosPerMs;
        // lateMinMs 10, lateMaxMs 30 and a draw of 0.5 give 10 + 0.5 * 20 = 20 ms.
        if (faults_.lateMaxMs > faults_.lateMinMs)
            late += Nanos(uniform_() * double(faults_.lateMaxMs - faults_.lateMinMs) *
                          double(NanosPerMs));
        ready += late;
    }
    for (char c : reply) {
        quint8 byte = quint8(c);
        if (faulty && Chance(faults_.dropShare))
            continue;
        if (faulty && Chance(faults_.corruptShare))
            byte ^= quint8(1 + std::min(254, int(uniform_() * 255)));
        // One sender on the line: a byte follows the one before it.
        lastReplyEnd_ = std::max(ready, lastReplyEnd_) + byteTime_;
        replies_.push_back({lastReplyEnd_, byte});
    }
}

void GeneratorLine::Process(Nanos now) {
    while (!arrivals_.empty() && arrivals_.front().time <= now) {
        const TimedByte in = arrivals_.front();
        arrivals_.pop_front();
        // A gap longer than the frame time-out drops the half frame first, so this byte begins a
        // new one.
        if (model_.InFrame() && in.time - lastProcessed_ > frameTimeout_)
            model_.Reset();
        lastProcessed_ = in.time;
        if (!model_.InFrame())
            ++framesStarted_;
        // framesStarted_ counts from 1, so faultFrames 0 leaves every frame unharmed and 2 harms
        // only the first two.
        const bool faulty = faults_.faultFrames < 0 || framesStarted_ <= faults_.faultFrames;
        ScheduleReply(model_.Feed(in.byte), in.time, faulty);
    }
}

std::optional<quint8> GeneratorLine::DueReply(Nanos now) const {
    if (replies_.empty() || replies_.front().time > now)
        return std::nullopt;
    return replies_.front().byte;
}

std::optional<GeneratorLine::Nanos> GeneratorLine::NextEvent() const {
    std::optional<Nanos> next;
    if (!arrivals_.empty())
        next = arrivals_.front().time;
    if (!replies_.empty() && (!next || replies_.front().time < *next))
        next = replies_.front().time;
    return next;
}

void GeneratorLine::Clear() {
    arrivals_.clear();
    replies_.clear();
}
