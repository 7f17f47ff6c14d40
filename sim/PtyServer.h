#pragma once

#include "sim/GeneratorModel.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <random>
#include <string>

// How the virtual generator behaves on its line.
struct SimOptions {
    QString linkPath;
    // Bytes take their wire time at this rate (10 bits a byte); 0 sends as fast as possible.
    int baud = 19200;
    quint32 seed = 1;
    // Faults, applied to replies.
    bool silent = false;
    double dropShare = 0;
    double corruptShare = 0;
    int lateMs = 0;
    double lateShare = 1;
    // Faults hit only the first N frames; negative: every frame.
    int faultFrames = -1;
    // The device goes away after this many acknowledged frames and, unless negative, comes back
    // at the same link path after returnAfterMs.
    int vanishAfter = -1;
    int returnAfterMs = -1;
    // A frame left unfinished for this long is abandoned, as the controller does.
    int frameTimeoutMs = 500;
    QString stateFile;
    bool quiet = false;
};

// Serves a GeneratorModel on a pseudo-terminal whose slave is reachable through a symlink.
// One thread: a poll loop over the pty master, with the bytes of both directions placed on a
// timeline so that each takes its wire time.
class PtyServer {
public:
    explicit PtyServer(const SimOptions &options);
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    // Creates the pty and the link; false with a message when either fails.
    bool Start(std::string &error);
    // Serves until stopFd becomes readable (a signal's self-pipe). Returns the exit code.
    int Run(int stopFd);

    const GeneratorModel &Model() const { return model_; }

private:
    using Nanos = std::int64_t;
    struct TimedByte {
        Nanos time;
        quint8 byte;
    };

    static Nanos Now();
    bool OpenDevice(std::string &error);
    void CloseDevice();
    bool PlaceLink(const std::string &target, std::string &error);
    void RemoveLink();
    void ReadInput(Nanos now);
    void ProcessArrivals(Nanos now);
    void WriteDueReplies(Nanos now);
    void ScheduleReply(const QByteArray &reply, Nanos ready, bool faulty);
    bool Chance(double share);
    void OnAccepted(quint8 command, qint32 value);
    void OnClockConfig(const GeneratorModel::ClockConfig &config);
    void WriteStateFile() const;
    void Say(const std::string &line) const;
    Nanos NextEvent() const;
    // How long the loop may sleep: -1 for until input comes.
    Nanos WaitTime(Nanos now) const;

    SimOptions options_;
    GeneratorModel model_;
    std::mt19937 random_;
    Nanos byteTime_ = 0;
    int master_ = -1;
    int heldSlave_ = -1; // keeps the pty up while the panel has it closed
    std::deque<TimedByte> arrivals_;
    std::deque<TimedByte> replies_;
    Nanos lastArrival_ = 0;
    Nanos lastReplyEnd_ = 0;
    Nanos lastProcessed_ = 0;
    Nanos lastActivity_ = 0;
    int framesStarted_ = 0;
    int framesAccepted_ = 0;
    bool vanishPending_ = false;
    Nanos vanishAt_ = -1;
    Nanos returnAt_ = -1;
};
