#pragma once

#include "link/RegisterCache.h"

#include <QDeadlineTimer>
#include <QList>
#include <QtGlobal>
#include <functional>
#include <optional>

class CommPort;

// The generator's command frame: command byte, "R", data bytes most significant first, XOR check
// byte (none for command 0), "!". Each exchange blocks until its replies came or timed out.
//
// With a register cache the protocol sends from it and keeps it, as a caller that blocks does
// (veltrane-ctl). Without one it sends the slot values it is handed and tells which of them the
// generator acknowledged, so a caller that keeps its cache elsewhere needs no copy of it here.
class CommandProtocol {
public:
    explicit CommandProtocol(CommPort &port);
    CommandProtocol(CommPort &port, RegisterCache &cache);

    static constexpr quint8 ReadyReply = 'R';
    static constexpr quint8 Acknowledge = '!';
    static constexpr quint8 LinkModeCommand = 0x20;
    static constexpr int Attempts = 3;
    // An attempt that follows a failed one, in the same exchange or a later one, waits until no
    // byte has come for RetryQuietMs, dropping what arrives. Two things need that silence: the
    // generator gives up a frame left unfinished for 500 ms, so the new command byte starts a
    // frame of its own instead of being taken for a data byte of the old one; and a reply can
    // come long after the receive time-out gave up on it: after an attempt that waited its whole
    // second, replies up to 2.6 s late are dropped here instead of being taken for the new
    // attempt's. A line that keeps talking is given up on after RetryGiveUpMs.
    static constexpr int RetryQuietMs = 1600;
    static constexpr int RetryGiveUpMs = 4000;

    // Number of data bytes that travel with a command; none for a number the generator lacks.
    static std::optional<int> DataLength(quint8 command);

    bool IsConnected() const;
    // Stores the value in the cache, if there is one, and sends it at once.
    bool SendCommand(quint8 command, qint32 value);
    // Mode 1 enters the link right after the port opened, mode 0 leaves it before it closes.
    bool Handshake(quint8 mode);
    // Every valid slot of the cache, and every pending one, whose marks an acknowledgement
    // clears. Without a cache nothing is stored, so nothing is sent.
    bool SendAll();
    bool SendPending();
    // The same two over the slot values given, in their order: the send of every valid slot,
    // and the send of the pending ones. acknowledged gets each slot the generator took as it
    // takes it, so it holds them also when a slot breaks a rule further on.
    bool SendAll(const QList<TSlotValue> &batch, QList<TSlotValue> &acknowledged);
    bool SendPending(const QList<TSlotValue> &batch, QList<TSlotValue> &acknowledged);

    // The outcome of the last exchange, as the operations above leave it (the cache's flag, when
    // there is a cache).
    bool LastResult() const;

    // Told after every attempt whether the generator answered it whole, so a silence shows at
    // once and not only after the last attempt of an exchange.
    std::function<void(bool answered)> AttemptObserver;
    // From the time this gives on, an exchange makes only its first attempt, and the quiet wait
    // before it ends at the time: the program's end must not wait long for a generator that does
    // not answer. Asked before every attempt, so it may move while an exchange runs.
    std::function<QDeadlineTimer()> GiveUpAt;

private:
    // Runs attempts of one exchange until one succeeds; each starts on a quiet line when the one
    // before it, in this exchange or an earlier one, failed.
    template <typename Attempt> bool Exchange(Attempt attempt);
    // Sends the slots in order until one fails; acknowledged is told each one the generator took.
    template <typename Acknowledged>
    bool SendSlots(const QList<TSlotValue> &batch, Acknowledged acknowledged);
    // The two sends' rules for a closed port and the last-result flag.
    template <typename Acknowledged>
    bool SendEveryValid(const QList<TSlotValue> &batch, Acknowledged acknowledged);
    template <typename Acknowledged>
    bool SendEveryPending(const QList<TSlotValue> &batch, Acknowledged acknowledged);
    bool ExpectReply(quint8 expected);
    bool AttemptCommand(quint8 command, qint32 value);
    bool AttemptHandshake(quint8 mode);
    void SetLastResult(bool result);

    CommPort &port_;
    RegisterCache *cache_ = nullptr;
    bool lastResult_ = false;
    bool lineUnsettled_ = false;
};
