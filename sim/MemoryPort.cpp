/*
 * Feeds each sent byte straight to the model and queues its answer, after ReplyFilter when one is
 * set, for ReceiveByte. Both directions are logged, and a closed port or an empty queue counts a
 * time-out at once.
 */
#include "sim/MemoryPort.h"

bool MemoryPort::SendByte(quint8 b) {
    if (!open_)
        return false;
    sent_.append(char(b));
    QByteArray reply = model_.Feed(b);
    if (ReplyFilter)
        reply = ReplyFilter(b, reply);
    for (char c : reply)
        input_.push_back(quint8(c));
    return true;
}

bool MemoryPort::ReceiveByte(quint8 &b) {
    if (!open_ || input_.empty()) {
        ++timeouts_;
        return false;
    }
    b = input_.front();
    input_.pop_front();
    replies_.append(char(b));
    return true;
}

void MemoryPort::ClearLog() {
    sent_.clear();
    replies_.clear();
    timeouts_ = 0;
}

void MemoryPort::DiscardUntilQuiet(int quietMs, int) {
    input_.clear();
    // 600 ms of quiet against the 500 ms time-out resets the model; 500 ms does not.
    if (quietMs > GeneratorModel::FrameTimeoutMs)
        model_.Reset();
}
