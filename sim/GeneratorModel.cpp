#include "sim/GeneratorModel.h"

std::optional<int> GeneratorModel::DataLength(quint8 command) {
    switch (command) {
    case 0:
        return 0;
    case 1: // frequency 1
    case 2: // frequency 2
    case 7: // sweep resolution
    case 8: // sweep step
        return 4;
    case 3:  // level I
    case 4:  // level Q
    case 5:  // phase 1
    case 6:  // phase 2
    case 18: // DC value
        return 2;
    case LinkModeCommand:
        return 1;
    default:
        // Commands 9 to 17 are the one-byte switches and modes.
        if (command >= 9 && command <= 17)
            return 1;
        return std::nullopt;
    }
}

std::optional<qint32> GeneratorModel::Register(quint8 command) const {
    return registers_[command];
}

void GeneratorModel::Reset() {
    state_ = State::Idle;
}

QByteArray GeneratorModel::Accept() {
    state_ = State::Idle;
    const qint32 value = qint32(value_);
    registers_[command_] = value;
    ++acknowledgedFrames_;
    QByteArray reply(1, char(Acknowledge));
    if (command_ == LinkModeCommand) {
        linkEntered_ = value != 0;
        reply.append(char(linkEntered_ ? LinkEnteredAnswer : LinkLeftAnswer));
    }
    if (OnAccepted)
        OnAccepted(command_, value);
    return reply;
}

QByteArray GeneratorModel::Feed(quint8 byte) {
    switch (state_) {
    case State::Idle: {
        command_ = byte;
        value_ = 0;
        check_ = byte;
        const std::optional<int> length = DataLength(byte);
        // The controller answers every command byte with "R"; for a number it does not know it
        // then waits for the next command byte.
        QByteArray reply(1, char(ReadyReply));
        if (!length)
            return reply;
        remaining_ = *length;
        if (byte == 0)
            return reply + Accept();
        state_ = remaining_ > 0 ? State::Data : State::Check;
        return reply;
    }
    case State::Data:
        value_ = (value_ << 8) | byte;
        check_ ^= byte;
        if (--remaining_ == 0)
            state_ = State::Check;
        return {};
    case State::Check:
        if (byte != check_) {
            // A corrupted frame is not acknowledged; the panel's attempt times out.
            state_ = State::Idle;
            return {};
        }
        return Accept();
    }
    return {};
}
