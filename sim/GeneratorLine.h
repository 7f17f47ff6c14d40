#pragma once

#include "sim/GeneratorModel.h"

#include <QtGlobal>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

// What goes wrong on the generator's side of the line. Faults hit replies only.
struct LineFaults {
    bool silent = false;
    double dropShare = 0;
    double corruptShare = 0;
    // A late reply waits lateMinMs..lateMaxMs before it goes out; lateShare of them are late.
    int lateMinMs = 0;
    int lateMaxMs = 0;
    double lateShare = 1;
    // Faults hit only the first N frames; negative: every frame.
    int faultFrames = -1;
};

// The generator at the far end of a serial line, on a timeline in nanoseconds. A byte the panel
// sends reaches the generator once its wire time has passed; a frame left unfinished for the
// frame time-out is abandoned, as the controller does; replies follow one another on the line,
// each taking its wire time, with the faults asked for. veltrane-sim runs it in real time, tests
// and fuzzing on a virtual clock.
class GeneratorLine {
public:
    using Nanos = std::int64_t;
    static constexpr Nanos NanosPerMs = 1000000;
    // Draws a number in [0, 1) for each fault decision.
    using Uniform = std::function<double()>;

    // baud 0: bytes take no time on the line.
    GeneratorLine(GeneratorModel &model, int baud, int frameTimeoutMs, const LineFaults &faults,
                  Uniform uniform);

    // A byte the panel put on the line at now.
    void Send(quint8 byte, Nanos now);
    // The generator takes every byte that has reached it by now.
    void Process(Nanos now);
    // The next reply byte that has crossed the line by now, without taking it.
    std::optional<quint8> DueReply(Nanos now) const;
    void PopReply() { replies_.pop_front(); }
    // When the next byte reaches either end; none while the line is empty.
    std::optional<Nanos> NextEvent() const;
    // Bytes on their way to the generator are lost, as to a device on its way out.
    void DropArrivals() { arrivals_.clear(); }
    // What is on its way either way is lost, as when the device goes away.
    void Clear();

private:
    struct TimedByte {
        Nanos time;
        quint8 byte;
    };

    bool Chance(double share);
    void ScheduleReply(const QByteArray &reply, Nanos ready, bool faulty);

    GeneratorModel &model_;
    Nanos byteTime_ = 0;
    Nanos frameTimeout_ = 0;
    LineFaults faults_;
    Uniform uniform_;
    std::deque<TimedByte> arrivals_;
    std::deque<TimedByte> replies_;
    Nanos lastArrival_ = 0;
    Nanos lastReplyEnd_ = 0;
    Nanos lastProcessed_ = 0;
    int framesStarted_ = 0;
};
