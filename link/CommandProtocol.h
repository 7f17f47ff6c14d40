#pragma once

#include <QtGlobal>
#include <optional>

class CommPort;
class RegisterCache;

// The generator's command frame: command byte, "R", data bytes most significant first, XOR check
// byte (none for command 0), "!". Each exchange blocks until its replies came or timed out.
class CommandProtocol {
public:
    CommandProtocol(CommPort &port, RegisterCache &cache);

    static constexpr quint8 ReadyReply = 'R';
    static constexpr quint8 Acknowledge = '!';
    static constexpr quint8 LinkModeCommand = 0x20;
    static constexpr int Attempts = 3;

    // Number of data bytes that travel with a command; none for a number the generator lacks.
    static std::optional<int> DataLength(quint8 command);

    bool IsConnected() const;
    bool SendCommand(quint8 command, qint32 value);
    // Mode 1 enters the link right after the port opened, mode 0 leaves it before it closes.
    bool Handshake(quint8 mode);
    bool SendAll();
    bool SendPending();

private:
    bool ExpectReply(quint8 expected);
    bool AttemptCommand(quint8 command, qint32 value);
    bool AttemptHandshake(quint8 mode);

    CommPort &port_;
    RegisterCache &cache_;
};
