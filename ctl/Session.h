#pragma once

// A run of the tool on the link: the port opened and the link entered with the enter handshake,
// each step in turn until the first that fails, the link left with the leave handshake and the
// port closed. The exit status says whether the generator took everything.

#include "ctl/Command.h"
#include "ctl/PortChoice.h"
#include "link/CommandProtocol.h"
#include "link/LinkPort.h"
#include "link/RegisterCache.h"
#include "sim/GeneratorModel.h"
#include "sim/MemoryPort.h"

#include <QByteArray>
#include <QStringList>
#include <QTextStream>
#include <functional>

enum TExitStatus {
    esAcknowledged = 0, // every frame was acknowledged
    esLinkFailed = 1,   // the port did not open, or the generator did not answer or refused
    esBadInput = 2,     // nothing was sent
};

// The name messages start with.
extern const QString ProgramName;

// The in-memory generator behind a dry run: it answers as the generator does, so every frame
// goes out exactly as it would on the line, and the bytes are collected instead of sent.
class TDryRunPort : public LinkPort {
public:
    TDryRunPort() { port_.SetOpen(false); }

    void SelectPort(int, const QString &) override {}
    bool OpenPort() override {
        port_.SetOpen(true);
        return true;
    }
    void ClosePort() override { port_.SetOpen(false); }
    QSerialPort::SerialPortError OpenError() const override { return QSerialPort::NoError; }
    bool IsPortOpen() const override { return port_.IsPortOpen(); }
    bool SendByte(quint8 b) override { return port_.SendByte(b); }
    bool ReceiveByte(quint8 &b) override { return port_.ReceiveByte(b); }

    // The bytes sent since the last call.
    QByteArray TakeSent();

private:
    GeneratorModel generator_;
    MemoryPort port_{generator_};
};

// One frame a line, its bytes in hex: the command frames by their data lengths, a clock
// configuration as its command byte and then one word with its checksum a line.
QStringList FrameLines(const QByteArray &sent);

// What a run needs of the program around it.
struct TSessionIo {
    QTextStream &Out;
    QTextStream &Err;
    // Holds a script's wait; false when the run was interrupted meanwhile. None: no waiting.
    std::function<bool(qint64 ms)> Wait;
    // True once the user asked the run to stop.
    std::function<bool()> Interrupted;
    // The system's words for the last failed open.
    std::function<QString()> OpenErrorText;
};

class TSession {
public:
    TSession(LinkPort &port, TSessionIo io);
    // A dry run prints the frames that go out, and reads nothing back for "clock show".
    TSession(TDryRunPort &port, TSessionIo io);

    int Run(const TLinkTarget &target, const std::vector<TStep> &steps);

private:
    bool RunSteps(const std::vector<TStep> &steps);
    bool RunStep(const TStep &step);
    bool Perform(const TStep &step, const TSetStep &set);
    bool Perform(const TStep &step, const TRecallStep &recall);
    bool Perform(const TStep &step, const TClockShowStep &show);
    bool Perform(const TStep &step, const TClockFlashStep &flash);
    bool Perform(const TStep &step, const TWaitStep &wait);
    bool SendStored(const TStep &step);
    bool Outcome(const TStep &step, bool done, const QString &failure);
    void PrintFrames(const QString &label);
    void Error(const QString &message);

    LinkPort &port_;
    TDryRunPort *dryRun_ = nullptr;
    TSessionIo io_;
    RegisterCache cache_;
    CommandProtocol protocol_{port_, cache_};
    QString targetName_;
};
