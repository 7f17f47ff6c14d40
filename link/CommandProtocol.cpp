/*
 * Runs the generator's command frame over a serial port. Each public send or handshake first
 * checks that the port is open, then gives one attempt to Exchange. Exchange retries up to
 * Attempts times and drains the line before any attempt that follows a failed one. Multi-slot
 * sends go through SendSlots, which stops at the first failed slot and hands each acknowledged one
 * to a callback. That callback either clears the cache's pending mark or appends the slot to the
 * caller's list. Each outcome is kept in lastResult_ and mirrored to the cache when there is one.
 */
#include "link/CommandProtocol.h"

#include "link/RegisterCache.h"
#include "platform/CommPort.h"
#include "platform/RuleViolation.h"

#include <array>

namespace {

constexpr qint8 NoCommand = -1;

// Data bytes of every command number; NoCommand where the generator knows none.
constexpr std::array<qint8, 256> MakeDataLengths() {
    std::array<qint8, 256> lengths{};
    // Every number starts as NoCommand. The listed counts then fill command numbers upward from 0,
    // and LinkModeCommand gets its single mode byte.
    lengths.fill(NoCommand);
    const qint8 known[] = {0, 4, 4, 2, 2, 2, 2, 4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    for (int command = 0; command < int(std::size(known)); ++command)
        lengths[command] = known[command];
    lengths[CommandProtocol::LinkModeCommand] = 1;
    return lengths;
}

constexpr std::array<qint8, 256> DataLengths = MakeDataLengths();

constexpr quint8 HandshakeAnswerLocked = 'L';
constexpr quint8 HandshakeAnswerUnlocked = 'U';

} // namespace

CommandProtocol::CommandProtocol(CommPort &port) : port_(port) {}

CommandProtocol::CommandProtocol(CommPort &port, RegisterCache &cache)
    : port_(port), cache_(&cache) {}

std::optional<int> CommandProtocol::DataLength(quint8 command) {
    // Indexed directly by the byte, so every quint8 has an entry; DataLength(LinkModeCommand)
    // gives 1.
    const qint8 length = DataLengths[command];
    if (length == NoCommand)
        return std::nullopt;
    return length;
}

bool CommandProtocol::IsConnected() const {
    return port_.IsPortOpen();
}

template <typename Attempt> bool CommandProtocol::Exchange(Attempt attempt) {
    bool success = false;
    for (int count = 0; count < Attempts && !success; ++count) {
        // Without GiveUpAt the deadline is Forever, which never expires.
        const QDeadlineTimer giveUpAt =
            GiveUpAt ? GiveUpAt() : QDeadlineTimer(QDeadlineTimer::Forever);
        // The first attempt always runs; only retries stop once the time has passed.
        if (count > 0 && giveUpAt.hasExpired())
            break;
        // lineUnsettled_ survives between exchanges, so a new exchange after a failed one also
        // waits for quiet. remainingTime() is -1 with no end set, which gives the full waits, and
        // 0 once expired, which gives no wait. Otherwise both waits are capped by what is left:
        // with 700 ms left, DiscardUntilQuiet(700, 700) runs.
        if (lineUnsettled_) {
            const qint64 left = giveUpAt.remainingTime(); // -1: no end set
            if (left < 0)
                port_.DiscardUntilQuiet(RetryQuietMs, RetryGiveUpMs);
            else if (left > 0)
                port_.DiscardUntilQuiet(int(qMin<qint64>(RetryQuietMs, left)),
                                        int(qMin<qint64>(RetryGiveUpMs, left)));
        }
        lineUnsettled_ = false;
        success = attempt();
        lineUnsettled_ = !success;
        if (AttemptObserver)
            AttemptObserver(success);
    }
    return success;
}

bool CommandProtocol::ExpectReply(quint8 expected) {
    quint8 reply = 0;
    return port_.ReceiveByte(reply) && reply == expected;
}

bool CommandProtocol::AttemptCommand(quint8 command, qint32 value) {
    port_.SendByte(command);
    if (!ExpectReply(ReadyReply))
        return false;
    const std::optional<int> length = DataLength(command);
    // The exception leaves Exchange at once, so no further attempt runs, and lineUnsettled_ keeps
    // the false set just before this attempt.
    if (!length)
        throw ERuleViolation(QStringLiteral("Unknown command"));
    quint8 check = command;
    const quint32 bits = quint32(value);
    // Sends the low *length bytes of value, most significant first, and XORs each into check. For
    // a two-byte command with value 0x1234, the bytes 12 and 34 go out and check is
    // command^0x12^0x34. A value of -1 sends FF FF.
    for (int shift = 8 * (*length - 1); shift >= 0; shift -= 8) {
        const quint8 data = quint8(bits >> shift);
        port_.SendByte(data);
        check ^= data;
    }
    if (command != 0)
        port_.SendByte(check);
    return ExpectReply(Acknowledge);
}

bool CommandProtocol::SendCommand(quint8 command, qint32 value) {
    // The cache takes the value before the port is checked, so a closed port still keeps it.
    if (cache_)
        cache_->SetCommandValue(command, value);
    if (!IsConnected())
        return false;
    const bool success = Exchange([&] { return AttemptCommand(command, value); });
    SetLastResult(success);
    return success;
}

bool CommandProtocol::AttemptHandshake(quint8 mode) {
    port_.SendByte(LinkModeCommand);
    if (!ExpectReply(ReadyReply))
        return false;
    port_.SendByte(mode);
    // The mode byte's check is its XOR with the command byte, as for a one-byte command frame.
    port_.SendByte(quint8(LinkModeCommand ^ mode));
    if (!ExpectReply(Acknowledge))
        return false;
    quint8 answer = 0;
    // The generator answers "L" or "U"; either closes the handshake, whatever the mode.
    return port_.ReceiveByte(answer) &&
           (answer == HandshakeAnswerLocked || answer == HandshakeAnswerUnlocked);
}

bool CommandProtocol::Handshake(quint8 mode) {
    if (!IsConnected())
        return false;
    const bool success = Exchange([&] { return AttemptHandshake(mode); });
    SetLastResult(success);
    return success;
}

bool CommandProtocol::LastResult() const {
    return cache_ ? cache_->LastResult() : lastResult_;
}

void CommandProtocol::SetLastResult(bool result) {
    lastResult_ = result;
    if (cache_)
        cache_->SetLastResult(result);
}

template <typename Acknowledged>
bool CommandProtocol::SendSlots(const QList<TSlotValue> &batch, Acknowledged acknowledged) {
    bool success = true;
    // Each SendCommand records its own last result. The slots after a failed one are neither sent
    // nor reported.
    for (auto slot = batch.cbegin(); slot != batch.cend() && success; ++slot) {
        success = SendCommand(slot->Command, slot->Value);
        if (success)
            acknowledged(*slot);
    }
    return success;
}

template <typename Acknowledged>
bool CommandProtocol::SendEveryValid(const QList<TSlotValue> &batch, Acknowledged acknowledged) {
    // With the port closed nothing is sent, and that is a failure.
    const bool success = IsConnected() && SendSlots(batch, acknowledged);
    // This runs after the per-slot results, so an empty batch on an open port leaves the flag
    // true.
    SetLastResult(success);
    return success;
}

template <typename Acknowledged>
bool CommandProtocol::SendEveryPending(const QList<TSlotValue> &batch, Acknowledged acknowledged) {
    // With the port closed nothing is sent and nothing is lost: the marks wait for the link.
    if (!IsConnected())
        return true;
    const bool success = SendSlots(batch, acknowledged);
    SetLastResult(success);
    return success;
}

bool CommandProtocol::SendAll() {
    // Without a cache the batch is empty, so on an open port this succeeds having sent nothing.
    return SendEveryValid(cache_ ? cache_->ValidSlots() : QList<TSlotValue>(),
                          [](const TSlotValue &) {});
}

bool CommandProtocol::SendAll(const QList<TSlotValue> &batch, QList<TSlotValue> &acknowledged) {
    return SendEveryValid(batch,
                          [&acknowledged](const TSlotValue &slot) { acknowledged.append(slot); });
}

bool CommandProtocol::SendPending() {
    // A mark goes as soon as its slot is acknowledged, so a rule broken further on leaves the
    // slots sent before it done.
    return SendEveryPending(cache_ ? cache_->PendingSlots() : QList<TSlotValue>(),
                            [this](const TSlotValue &slot) { cache_->ClearPending(slot.Command); });
}

bool CommandProtocol::SendPending(const QList<TSlotValue> &batch, QList<TSlotValue> &acknowledged) {
    return SendEveryPending(batch,
                            [&acknowledged](const TSlotValue &slot) { acknowledged.append(slot); });
}
