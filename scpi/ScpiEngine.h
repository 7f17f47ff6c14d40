#pragma once

// One remote client's SCPI session: its input, its parser state, its error queue and status
// registers, over an instrument that several sessions may share. It never blocks.
//
// How a caller drives it:
//   TScpiEngine engine(instrument, [&](const QByteArray &reply) { socket.write(reply); });
//   engine.Receive(bytes);            // as bytes arrive, any split; "\n" or "\r\n" ends a line
// Every complete line runs at once, and the replies of its queries go to the output callback
// as one line ("1000000;-60.0\n"). *OPC? and *WAI wait for the instrument's WhenSettled: until
// its callback comes, the rest of that line and every later line are kept, in order, and run
// then. While Waiting() is true a caller that reads from a socket should stop reading (the
// kernel then holds the client back) and read again when Resumed is called; the engine itself
// keeps at most MaxLineLength bytes of an unfinished line and MaxQueuedBytes of waiting lines,
// and reports -363 for what it had to drop. The output callback must not destroy the engine.

#include "model/Units.h"
#include "scpi/ScpiErrors.h"
#include "scpi/ScpiMessage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

class TScpiInstrument;
struct TScpiCommand;

class TScpiEngine {
public:
    using TOutput = std::function<void(const QByteArray &reply)>;

    static constexpr qsizetype MaxLineLength = 64 * 1024;
    static constexpr qsizetype MaxQueuedBytes = 4 * MaxLineLength;

    // Event status register bits.
    enum TEventStatus : quint8 {
        esOperationComplete = 0x01,
        esQueryError = 0x04,
        esDeviceError = 0x08,
        esExecutionError = 0x10,
        esCommandError = 0x20,
    };
    // Status byte bits.
    enum TStatusByte : quint8 {
        sbErrorQueue = 0x04,
        sbEventSummary = 0x20,
        sbRequestService = 0x40,
    };

    TScpiEngine(TScpiInstrument &instrument, TOutput output);
    ~TScpiEngine();
    TScpiEngine(const TScpiEngine &) = delete;
    TScpiEngine &operator=(const TScpiEngine &) = delete;

    void Receive(QByteArrayView bytes);
    // Held by *OPC? or *WAI until the instrument has settled.
    bool Waiting() const { return waiting_; }
    // Called when a wait ends and the kept input has run, unless it ended inside Receive.
    std::function<void()> Resumed;
    // The client has gone: what it sent and has not run yet is dropped, a wait is over without
    // running anything more, and later input is ignored.
    void Abandon();

    const TScpiErrorQueue &Errors() const { return errors_; }
    quint8 EventStatus() const { return eventStatus_; }
    quint8 StatusByte() const;

private:
    friend struct TScpiCommand;
    struct TLine {
        QByteArray Text;
        bool Overrun = false; // in its place: a line that was dropped
    };

    void TakeLine(QByteArray text, bool overrun);
    void Run();
    void StartLine();
    void RunUnit();
    void FinishLine();
    void Execute(const TScpiUnit &unit);
    void ReportDeviceError();
    void Wait(bool answer);
    void Settled(bool ok, bool answer);
    void PushError(int code, const QString &detail = {});
    void Respond(const QByteArray &response) { responses_.append(response); }

    // Parameter helpers of the command handlers; each reports its own error and gives nothing
    // when the parameter cannot be taken.
    bool NoParameters(const TScpiUnit &unit);
    const TScpiParameter *OneParameter(const TScpiUnit &unit);
    std::optional<qint64> ParameterSteps(const TScpiUnit &unit, int parameter);
    std::optional<qint64> Integer(const TScpiUnit &unit, qint64 min, qint64 max);
    // A switch: ON or OFF as its words spell them, or a number, anything but 0 being on.
    std::optional<bool> Boolean(const TScpiUnit &unit, std::span<const TValueWord> words);
    // The command value of one of the words.
    std::optional<qint32> Choice(const TScpiUnit &unit, std::span<const TValueWord> words);

    // The command handlers, rows of the command table (ScpiCommands.cpp).
    void Identify(const TScpiUnit &, int);
    void ResetInstrument(const TScpiUnit &, int);
    void ClearStatus(const TScpiUnit &, int);
    void OperationComplete(const TScpiUnit &, int);
    void QueryOperationComplete(const TScpiUnit &, int);
    void WaitToContinue(const TScpiUnit &, int);
    void QueryEventStatus(const TScpiUnit &, int);
    void SetEventEnable(const TScpiUnit &, int);
    void QueryEventEnable(const TScpiUnit &, int);
    void SetServiceEnable(const TScpiUnit &, int);
    void QueryServiceEnable(const TScpiUnit &, int);
    void QueryStatusByte(const TScpiUnit &, int);
    void SelfTest(const TScpiUnit &, int);
    void SaveMemory(const TScpiUnit &, int);
    void RecallMemory(const TScpiUnit &, int);
    void NextError(const TScpiUnit &, int);
    void ErrorCount(const TScpiUnit &, int);
    void SystemVersion(const TScpiUnit &, int);
    void SetParameter(const TScpiUnit &, int parameter);
    void QueryParameter(const TScpiUnit &, int parameter);
    void SetFunction(const TScpiUnit &, int);
    void QueryFunction(const TScpiUnit &, int);
    void SetSwitch(const TScpiUnit &, int setting);
    void QuerySwitch(const TScpiUnit &, int setting);
    void SetOutputQ(const TScpiUnit &, int);
    void QueryOutputQ(const TScpiUnit &, int);
    static const QList<TScpiCommand> &Commands();

    TScpiInstrument &instrument_;
    TOutput output_;
    TScpiErrorQueue errors_;
    quint8 eventStatus_ = 0;
    quint8 eventEnable_ = 0;
    quint8 serviceEnable_ = 0;

    // Input not run yet: whole lines in order, and the line still arriving.
    std::deque<TLine> lines_;
    qsizetype queuedBytes_ = 0;
    QByteArray partial_;
    bool dropping_ = false; // the rest of an overlong line is being dropped

    // The line being run, and where in it.
    QByteArray line_;
    qsizetype position_ = 0;
    bool inLine_ = false;
    QList<QByteArray> path_;
    QList<QByteArray> responses_;

    bool waiting_ = false;
    bool running_ = false;
    bool commandError_ = false; // the unit being run met a command error
    bool abandoned_ = false;
    // Tells a late WhenSettled callback whether this session still exists; *CLS ends a *OPC
    // that is still waiting by moving the generation on.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
