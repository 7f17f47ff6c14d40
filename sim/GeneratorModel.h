#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>

// The generator's side of the serial link as a byte-in, bytes-out state machine: every byte the
// panel sends goes into Feed, which returns what the generator answers. It keeps the values of
// the frames it acknowledged. Its data-length table is its own, written from the generator's
// side, so that a fault in the panel's table shows against it.
class GeneratorModel {
public:
    static constexpr quint8 ReadyReply = 'R';
    static constexpr quint8 Acknowledge = '!';
    static constexpr quint8 LinkModeCommand = 0x20;
    static constexpr quint8 LinkEnteredAnswer = 'L';
    static constexpr quint8 LinkLeftAnswer = 'U';

    // Data bytes the generator reads after a command byte; none for a number it does not know.
    static std::optional<int> DataLength(quint8 command);

    QByteArray Feed(quint8 byte);

    // The value of the last acknowledged frame of a command; none before the first.
    std::optional<qint32> Register(quint8 command) const;
    // True after an enter handshake, false after a leave handshake (and at power-up).
    bool LinkEntered() const { return linkEntered_; }
    int AcknowledgedFrames() const { return acknowledgedFrames_; }
    // True while a frame is half received.
    bool InFrame() const { return state_ != State::Idle; }
    // Back to waiting for a command byte, as after a power cycle of the controller's receiver.
    void Reset();

    // Called for every acknowledged frame (command 0x20 included), with its value.
    std::function<void(quint8 command, qint32 value)> OnAccepted;

private:
    enum class State { Idle, Data, Check };

    QByteArray Accept();

    State state_ = State::Idle;
    quint8 command_ = 0;
    int remaining_ = 0;
    quint32 value_ = 0;
    quint8 check_ = 0;
    std::array<std::optional<qint32>, 256> registers_{};
    bool linkEntered_ = false;
    int acknowledgedFrames_ = 0;
};
