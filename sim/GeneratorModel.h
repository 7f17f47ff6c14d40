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
    // The clock configuration lives in the generator's flash: written whole with 0x30, read back
    // a word at a time with 0x31.
    static constexpr quint8 FlashConfigCommand = 0x30;
    static constexpr quint8 ReadConfigCommand = 0x31;
    static constexpr int ConfigWords = 21;
    // Flash that was never written reads as all ones.
    static constexpr quint32 ErasedWord = 0xFFFFFFFFu;
    using ClockConfig = std::array<quint32, ConfigWords>;

    // The controller abandons a frame when no byte of it came for this long.
    static constexpr int FrameTimeoutMs = 500;

    // Data bytes the generator reads after a command byte; none for a number it does not know.
    static std::optional<int> DataLength(quint8 command);

    // The bits of a value that a frame of the command carries: what the generator holds after
    // it. Zero for a command without data.
    static qint64 Carried(quint8 command, qint32 value);

    // The panel setting a command carries, for people reading along; empty for none.
    static const char *SettingName(quint8 command);

    QByteArray Feed(quint8 byte);

    // The value of the last acknowledged frame of a command; none before the first.
    std::optional<qint32> Register(quint8 command) const;
    // The stored clock configuration, ErasedWord everywhere before the first good flash.
    const ClockConfig &ClockConfiguration() const { return clockConfig_; }
    bool ClockConfigFlashed() const { return clockConfigFlashed_; }
    // True after an enter handshake, false after a leave handshake (and at power-up).
    bool LinkEntered() const { return linkEntered_; }
    int AcknowledgedFrames() const { return acknowledgedFrames_; }
    // True while a frame is half received.
    bool InFrame() const { return state_ != State::Idle; }
    // Back to waiting for a command byte, as after a power cycle of the controller's receiver.
    void Reset();

    // What the generator keeps, as lines "Link=1", "Frames=12", "P3=500" (one for each register
    // that was set) and "W0=100144f" (the clock configuration in hex, once flashed).
    QByteArray StateText() const;
    // Takes the registers, link state, frame count and clock configuration from such a text;
    // false, with nothing changed, when a line is not one of those.
    bool LoadStateText(const QByteArray &text);

    // Called for every acknowledged frame (command 0x20 included), with its value.
    std::function<void(quint8 command, qint32 value)> OnAccepted;
    // Called when a whole clock configuration was stored.
    std::function<void(const ClockConfig &config)> OnClockConfigFlashed;

private:
    enum class State { Idle, Data, Check, ConfigWord, ReadRequest };

    QByteArray StartFrame(quint8 command);
    QByteArray Accept();
    QByteArray TakeConfigByte(quint8 byte);
    QByteArray TakeReadRequestByte(quint8 byte);

    State state_ = State::Idle;
    quint8 command_ = 0;
    int remaining_ = 0;
    quint32 value_ = 0;
    quint8 check_ = 0;
    std::array<std::optional<qint32>, 256> registers_{};
    bool linkEntered_ = false;
    int acknowledgedFrames_ = 0;
    // Bytes of the word or request being received, and the words of a flash in progress.
    QByteArray partial_;
    ClockConfig incoming_{};
    int incomingWords_ = 0;
    ClockConfig clockConfig_ = MakeErased();
    bool clockConfigFlashed_ = false;

    static ClockConfig MakeErased() {
        ClockConfig config;
        config.fill(ErasedWord);
        return config;
    }
};
