#pragma once

#include "platform/CommPort.h"
#include "sim/GeneratorModel.h"

#include <QByteArray>
#include <deque>
#include <functional>

// A CommPort with a GeneratorModel straight behind it: no device, no waiting. A receive with
// nothing queued is a time-out at once, so a silent generator costs nothing in tests.
class MemoryPort : public CommPort {
public:
    explicit MemoryPort(GeneratorModel &model) : model_(model) {}

    void SetOpen(bool open) { open_ = open; }
    bool IsPortOpen() const override { return open_; }
    bool SendByte(quint8 b) override;
    bool ReceiveByte(quint8 &b) override;
    // Drops the queued replies; a silence as long as the generator's frame time-out makes it give
    // up a half-received frame, as the controller does.
    void DiscardUntilQuiet(int quietMs, int giveUpMs) override;

    // Every byte the panel sent and the generator's replies, in order, since the last ClearLog.
    const QByteArray &Sent() const { return sent_; }
    const QByteArray &Replies() const { return replies_; }
    int Timeouts() const { return timeouts_; }
    void ClearLog();

    // Sees each byte sent with the generator's answer to it and returns what reaches the panel:
    // a test drops, changes or adds reply bytes here.
    std::function<QByteArray(quint8 sent, const QByteArray &reply)> ReplyFilter;

private:
    GeneratorModel &model_;
    bool open_ = true;
    std::deque<quint8> input_;
    QByteArray sent_;
    QByteArray replies_;
    int timeouts_ = 0;
};
