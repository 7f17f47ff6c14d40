/*
 * Runs one client's SCPI session as a loop that never blocks: Receive cuts incoming bytes into
 * lines, TakeLine queues them under a byte limit, and Run starts queued lines and executes their
 * units one at a time. FinishLine sends a line's collected answers as one reply. Wait and Settled
 * suspend and resume that loop around the instrument's WhenSettled, and PushError sets the event
 * status bits that StatusByte summarises. Abandon cuts the session off from later input and late
 * callbacks.
 */
#include "scpi/ScpiEngine.h"

#include "scpi/ScpiInstrument.h"

TScpiEngine::TScpiEngine(TScpiInstrument &instrument, TOutput output)
    : instrument_(instrument), output_(std::move(output)) {}

TScpiEngine::~TScpiEngine() = default;

void TScpiEngine::Abandon() {
    abandoned_ = true;
    // A fresh counter makes every weak pointer held by a pending WhenSettled callback expire, so
    // such a callback does nothing.
    alive_ = std::make_shared<int>(0);
    lines_.clear();
    queuedBytes_ = 0;
    partial_ = QByteArray();
    inLine_ = false;
}

void TScpiEngine::Receive(QByteArrayView bytes) {
    if (abandoned_)
        return;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Trace: "A\nB" queues "A" and keeps "B" in partial_; a later "\r\n" completes "B\r",
        // which is queued as "B".
        const qsizetype end = bytes.indexOf('\n', at);
        const QByteArrayView piece = bytes.sliced(at, (end < 0 ? bytes.size() : end) - at);
        if (!dropping_) {
            // An overlong line queues its overrun mark at once, in its place among the lines;
            // dropping_ then swallows everything up to its newline, which only clears the flag.
            if (partial_.size() + piece.size() > MaxLineLength) {
                partial_ = QByteArray();
                dropping_ = true;
                TakeLine({}, true);
            } else {
                partial_.append(piece);
            }
        }
        if (end < 0)
            break;
        if (dropping_) {
            dropping_ = false;
        } else {
            QByteArray text = std::exchange(partial_, QByteArray());
            if (text.endsWith('\r'))
                text.chop(1);
            TakeLine(std::move(text), false);
        }
        at = end + 1;
    }
    Run();
}

void TScpiEngine::TakeLine(QByteArray text, bool overrun) {
    // Overrun marks skip the limit and carry no text, so queuedBytes_ counts only real lines.
    if (!overrun && queuedBytes_ + text.size() > MaxQueuedBytes) {
        // A client that keeps writing while it waits for its own *OPC? loses what does not fit;
        // one mark stands for a run of dropped lines.
        if (!lines_.empty() && lines_.back().Overrun)
            return;
        text = QByteArray();
        overrun = true;
    }
    queuedBytes_ += text.size();
    lines_.push_back({std::move(text), overrun});
}

void TScpiEngine::Run() {
    // A call made while the loop is running returns at once; the running loop picks up whatever
    // was added.
    if (running_)
        return;
    running_ = true;
    while (!waiting_ && !abandoned_) {
        if (inLine_)
            RunUnit();
        else if (!lines_.empty())
            StartLine();
        else
            break;
    }
    running_ = false;
}

void TScpiEngine::StartLine() {
    TLine line = std::move(lines_.front());
    lines_.pop_front();
    queuedBytes_ -= line.Text.size();
    if (line.Overrun) {
        PushError(seInputBufferOverrun);
        return;
    }
    line_ = std::move(line.Text);
    position_ = 0;
    // Each line starts with an empty header path and no answers.
    path_.clear();
    responses_.clear();
    inLine_ = true;
}

void TScpiEngine::RunUnit() {
    if (position_ >= line_.size()) {
        FinishLine();
        return;
    }
    const TScpiUnitRead read = ReadScpiUnit(line_, position_);
    if (read.Error) {
        PushError(read.Error);
        FinishLine();
        return;
    }
    // A unit without a header runs nothing; the loop comes back for the next one.
    if (read.Unit.Mnemonics.isEmpty())
        return;
    // A command error leaves the rest of the line unread: what follows a unit the parser did
    // not understand cannot be trusted. An execution error ends only its own unit.
    commandError_ = false;
    Execute(read.Unit);
    if (commandError_)
        FinishLine();
}

void TScpiEngine::FinishLine() {
    // A line that asked no question sends nothing.
    if (!responses_.isEmpty())
        output_(responses_.join(';') + '\n');
    responses_.clear();
    line_ = QByteArray();
    position_ = 0;
    inLine_ = false;
}

void TScpiEngine::Wait(bool answer) {
    // waiting_ is set before the call because WhenSettled may answer synchronously, as the model
    // instrument does, reaching Settled with running_ still true.
    waiting_ = true;
    const std::weak_ptr<int> alive = alive_;
    instrument_.WhenSettled([this, alive, answer](bool ok) {
        // Only a session that was abandoned or destroyed misses the answer; a *CLS moving the
        // generation does not end this wait.
        if (!alive.expired())
            Settled(ok, answer);
    });
}

void TScpiEngine::Settled(bool ok, bool answer) {
    if (!waiting_)
        return;
    if (!ok)
        ReportDeviceError();
    if (answer)
        Respond("1");
    waiting_ = false;
    // Called back at once, from inside the unit: the loop that ran it goes on.
    if (running_)
        return;
    Run();
    // Resumed fires only when the kept input ran to its end without starting a new wait.
    if (!waiting_ && Resumed)
        Resumed();
}

void TScpiEngine::ReportDeviceError() {
    PushError(seDeviceSpecific, QStringLiteral("Setting not acknowledged by the generator"));
}

void TScpiEngine::PushError(int code, const QString &detail) {
    errors_.Push(code, detail);
    // Codes fall into hundreds: -150 sets the command error bit and commandError_, which ends the
    // line, while -250 only sets the execution error bit; codes outside -100 to -499 are queued
    // with no bit set.
    if (code <= -100 && code > -200) {
        eventStatus_ |= esCommandError;
        commandError_ = true;
    } else if (code <= -200 && code > -300) {
        eventStatus_ |= esExecutionError;
    } else if (code <= -300 && code > -400) {
        eventStatus_ |= esDeviceError;
    } else if (code <= -400 && code > -500) {
        eventStatus_ |= esQueryError;
    }
}

// Example: one queued execution error with eventEnable_ 0x10 and serviceEnable_ 0x20 gives 0x04,
// then 0x20, then 0x40, for 0x64 in all.
quint8 TScpiEngine::StatusByte() const {
    quint8 status = 0;
    if (errors_.Count() > 0)
        status |= sbErrorQueue;
    if (eventStatus_ & eventEnable_)
        status |= sbEventSummary;
    if (status & serviceEnable_)
        status |= sbRequestService;
    return status;
}
