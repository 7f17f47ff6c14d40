/*
 * Runs a script of steps over the generator's link. Run opens the port and enters the link, and
 * RunSteps passes each step to the Perform overload for its action until one fails or the user
 * interrupts; the link is then left and the port closed whatever happened. Settings and recalls
 * are stored in the register cache and sent as the command protocol's pending slots, so the cache
 * is state shared by the Perform overloads and SendStored. In a dry run the port is an in-memory
 * generator, and PrintFrames prints the bytes collected for each step, split into frames by
 * FrameLines.
 */
#include "ctl/Session.h"

#include "ctl/ClockCommand.h"
#include "link/ClockTransfer.h"
#include "link/Connection.h"
#include "model/PanelModel.h"
#include "platform/RuleViolation.h"

const QString ProgramName = QStringLiteral("veltrane-ctl");

namespace {

constexpr quint16 HeaderWordAddress = 0;
constexpr int ReadRequestBytes = 4;
constexpr int ClockWordBytes = 5; // four bytes of the word and its checksum

QString Hex(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Where a message about a step points: its script line, and the command as written.
QString Where(const TStep &step) {
    return step.Line > 0 ? QStringLiteral("line %1: %2").arg(step.Line).arg(step.Text) : step.Text;
}

} // namespace

QByteArray TDryRunPort::TakeSent() {
    const QByteArray sent = port_.Sent();
    port_.ClearLog();
    return sent;
}

// Walks the bytes one frame at a time, taking each frame's length from its command byte. A clock
// flash takes the rest of the buffer, a read request is four bytes, and any other known command is
// the command byte, its data and a check byte. For an unknown command the length stays at the
// remainder, so everything left goes on one line.
QStringList FrameLines(const QByteArray &sent) {
    QStringList lines;
    for (int i = 0; i < sent.size();) {
        const quint8 command = quint8(sent[i]);
        int length = int(sent.size()) - i;
        if (command == FlashConfigCommand) {
            lines << Hex(sent.mid(i, 1));
            // For example, ten bytes after the command byte give two lines of five.
            for (i += 1; i < sent.size(); i += ClockWordBytes)
                lines << Hex(sent.mid(i, ClockWordBytes));
            break;
        }
        if (command == ReadConfigCommand)
            length = ReadRequestBytes;
        else if (const std::optional<int> data = CommandProtocol::DataLength(command))
            length = 1 + *data + (command != 0 ? 1 : 0); // command 0 has no check byte
        lines << Hex(sent.mid(i, length));
        i += length;
    }
    return lines;
}

TSession::TSession(LinkPort &port, TSessionIo io) : port_(port), io_(std::move(io)) {}

TSession::TSession(TDryRunPort &port, TSessionIo io)
    : port_(port), dryRun_(&port), io_(std::move(io)) {}

int TSession::Run(const TLinkTarget &target, const std::vector<TStep> &steps) {
    targetName_ = target.Name;
    // The result only tells whether the enter handshake was answered, so whether the port opened
    // is tested separately below.
    const bool entered = ReconnectLink(port_, protocol_, true, target.ComPort, target.Device);
    if (!port_.IsPortOpen()) {
        // OpenErrorText is optional; without it the refusal is described without the system's
        // words.
        const QString systemText = io_.OpenErrorText ? io_.OpenErrorText() : QString();
        Error(QStringLiteral("cannot open %1: %2")
                  .arg(target.Name, OpenRefusal(target.Device, port_.OpenError(), systemText)));
        return esLinkFailed;
    }
    PrintFrames(QStringLiteral("enter"));

    if (!entered)
        Error(QStringLiteral("no answer to the enter handshake on %1").arg(target.Name));
    // If the enter handshake failed, no step runs and done is false, but the link is still left
    // below.
    const bool done = entered && RunSteps(steps);

    // Left also after a failure, so the generator does not stay in the link.
    const bool open = port_.IsPortOpen();
    // A closed port gets no leave handshake and counts as not left.
    const bool left = open && protocol_.Handshake(0);
    PrintFrames(QStringLiteral("leave"));
    port_.ClosePort();
    // A failed leave is reported only when every step succeeded, so a failed step is not followed
    // by a second message; the status is esLinkFailed either way.
    if (done && !left)
        Error(open ? QStringLiteral("no answer to the leave handshake on %1").arg(target.Name)
                   : QStringLiteral("the link to %1 was lost").arg(target.Name));
    return done && left ? esAcknowledged : esLinkFailed;
}

bool TSession::RunSteps(const std::vector<TStep> &steps) {
    for (const TStep &step : steps) {
        // Tested before each step, so the message names the first step that did not run.
        if (io_.Interrupted && io_.Interrupted()) {
            Error(QStringLiteral("%1: interrupted, not run").arg(Where(step)));
            return false;
        }
        if (!RunStep(step))
            return false;
    }
    return true;
}

bool TSession::RunStep(const TStep &step) {
    try {
        // std::visit picks the Perform overload for the step's action type; a rule violation
        // thrown from the link becomes a failed step carrying its message.
        return std::visit([&](const auto &action) { return Perform(step, action); }, step.Action);
    } catch (const ERuleViolation &e) {
        return Outcome(step, false, e.Message());
    }
}

bool TSession::Perform(const TStep &step, const TSetStep &set) {
    TPanelModel::StoreSetting(cache_, set.Index, set.Value);
    return SendStored(step);
}

bool TSession::Perform(const TStep &step, const TRecallStep &recall) {
    // Only the slots the recalled record marks pending are copied into the cache, so a recall
    // changes just those commands.
    for (int command = 0; command < RegisterCache::SlotCount; ++command) {
        const quint8 number = quint8(command);
        if (recall.Record.IsCommandPending(number))
            cache_.StoreCommandValue(number, recall.Record.GetCommandValue(number));
    }
    return SendStored(step);
}

bool TSession::Perform(const TStep &step, const TClockShowStep &) {
    // The read also happens in a dry run, against the in-memory generator, so its request frame
    // gets printed; the answer is not shown.
    const std::optional<quint32> header = ReadConfigWord(port_, HeaderWordAddress);
    PrintFrames(step.Text);
    if (dryRun_)
        return true;
    if (header) {
        for (const QString &line : ClockHeaderLines(*header))
            io_.Out << line << '\n';
        io_.Out.flush();
    }
    return Outcome(step, header.has_value(), QStringLiteral("no answer to the readback"));
}

bool TSession::Perform(const TStep &step, const TClockFlashStep &flash) {
    const bool flashed = FlashClockConfig(port_, ClockConfigFor(flash.Settings));
    PrintFrames(step.Text);
    return Outcome(step, flashed,
                   QStringLiteral("Parameters not flashed! (a word was not acknowledged)"));
}

bool TSession::Perform(const TStep &step, const TWaitStep &wait) {
    if (dryRun_) {
        io_.Out << "# " << step.Text << '\n';
        return true;
    }
    // Without a Wait function the wait counts as done at once.
    return Outcome(step, !io_.Wait || io_.Wait(wait.Milliseconds), QStringLiteral("interrupted"));
}

bool TSession::SendStored(const TStep &step) {
    // As the panel's timer sends what its handlers stored: every pending slot in command order.
    // A closed port sends nothing and would count as done.
    const bool sent = protocol_.IsConnected() && protocol_.SendPending();
    PrintFrames(step.Text);
    return Outcome(step, sent, QStringLiteral("the generator did not acknowledge it"));
}

bool TSession::Outcome(const TStep &step, bool done, const QString &failure) {
    if (done)
        return true;
    Error(QStringLiteral("%1: %2").arg(
        Where(step),
        port_.IsPortOpen() ? failure : QStringLiteral("the link to %1 was lost").arg(targetName_)));
    return false;
}

void TSession::PrintFrames(const QString &label) {
    if (!dryRun_)
        return;
    const QStringList lines = FrameLines(dryRun_->TakeSent());
    for (int i = 0; i < lines.size(); ++i) {
        io_.Out << lines[i];
        // The label goes only after a step's first frame, marking where its frames start.
        if (i == 0)
            io_.Out << "  # " << label;
        io_.Out << '\n';
    }
    io_.Out.flush();
}

void TSession::Error(const QString &message) {
    io_.Err << ProgramName << ": " << message << '\n';
    io_.Err.flush();
}
