#pragma once

#include "sim/GeneratorLine.h"
#include "sim/GeneratorModel.h"

#include <QString>
#include <cstdint>
#include <random>
#include <string>

// How the virtual generator behaves on its line.
struct SimOptions {
    QString linkPath;
    // Bytes take their wire time at this rate (10 bits a byte); 0 sends as fast as possible.
    int baud = 19200;
    quint32 seed = 1;
    LineFaults faults;
    // The device goes away after this many acknowledged frames and, unless negative, comes back
    // at the same link path after returnAfterMs; then it counts its frames anew and goes away
    // again after as many more.
    int vanishAfter = -1;
    int returnAfterMs = -1;
    // A frame left unfinished for this long is abandoned, as the controller does.
    int frameTimeoutMs = GeneratorModel::FrameTimeoutMs;
    QString stateFile;
    // The state the generator starts with, as a state file holds it.
    QByteArray initialState;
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
    using Nanos = GeneratorLine::Nanos;

    static Nanos Now();
    bool OpenDevice(std::string &error);
    void CloseDevice();
    bool PlaceLink(const std::string &target, std::string &error);
    void RemoveLink();
    bool Vanishing() const { return vanishPending_ || vanishAt_ >= 0; }
    void ReadInput(Nanos now);
    void WriteDueReplies(Nanos now);
    void Vanish(Nanos now);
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
    GeneratorLine line_;
    int master_ = -1;
    int heldSlave_ = -1; // keeps the pty up while the panel has it closed
    std::string slavePath_;
    Nanos lastActivity_ = 0;
    int framesAccepted_ = 0;
    bool vanishPending_ = false;
    Nanos vanishAt_ = -1;
    Nanos returnAt_ = -1;
};
