// The protocol against any replies: no crash, no hang, and success only after the exact exchange,
// the command byte answered by "R", then data and check byte answered by "!".

#include "fuzz/FuzzInput.h"
#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "platform/CommPort.h"
#include "platform/RuleViolation.h"

#include <QList>

namespace {

// Replies come from the input: a byte below 0x80 is followed by the reply byte, any other is a
// receive that times out. Everything sent and received is logged, a receive as -1 - byte.
class ScriptedPort : public CommPort {
public:
    explicit ScriptedPort(FuzzInput &input) : input_(input) {}

    bool IsPortOpen() const override { return true; }
    bool SendByte(quint8 b) override {
        log << b;
        return true;
    }
    bool ReceiveByte(quint8 &b) override {
        if (input_.Empty() || input_.Byte() >= 0x80)
            return false;
        b = input_.Byte();
        log << -1 - b;
        return true;
    }
    void DiscardUntilQuiet(int, int) override {
        quint8 stale = 0;
        while (ReceiveByte(stale)) {
        }
        log << Quiet;
    }

    static constexpr int Quiet = 1000;
    QList<int> log;

private:
    FuzzInput &input_;
};

int Received(char reply) {
    return -1 - quint8(reply);
}

// The end of the log must be one whole frame of that command and value.
void CheckLastExchange(const QList<int> &log, quint8 command, qint32 value, bool handshake) {
    QList<int> frame{command, Received('R')};
    quint8 check = command;
    const int length = *CommandProtocol::DataLength(command);
    for (int shift = 8 * (length - 1); shift >= 0; shift -= 8) {
        const quint8 data = quint8(quint32(value) >> shift);
        frame << data;
        check ^= data;
    }
    if (command != 0)
        frame << check;
    frame << Received('!');
    const QList<int> tail = log.mid(log.size() - frame.size() - (handshake ? 1 : 0));
    FUZZ_CHECK(tail.mid(0, frame.size()) == frame,
               QStringLiteral("success without the exchange of command %1").arg(command));
    if (handshake)
        FUZZ_CHECK(tail.last() == Received('L') || tail.last() == Received('U'),
                   "handshake without its answer");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    ScriptedPort port(input);
    RegisterCache cache;
    CommandProtocol protocol(port, cache);
    const int operations = 1 + input.Byte() % 4;
    for (int i = 0; i < operations && !input.Empty(); ++i) {
        const quint8 command = input.Byte();
        const qint32 value = qint32(input.Word());
        const int operation = input.Byte() % 3;
        port.log.clear();
        try {
            switch (operation) {
            case 0:
                if (protocol.SendCommand(command, value))
                    CheckLastExchange(port.log, command, value, false);
                break;
            case 1: {
                const quint8 mode = input.Byte() % 2;
                if (protocol.Handshake(mode))
                    CheckLastExchange(port.log, CommandProtocol::LinkModeCommand, mode, true);
                break;
            }
            default:
                cache.StoreCommandValue(command, value);
                if (protocol.SendPending())
                    FUZZ_CHECK(!cache.IsCommandPending(command), "a pending slot was left");
                break;
            }
        } catch (const ERuleViolation &) {
            // Only a command the generator does not know is refused; a pending one of an earlier
            // round may be what raised it here.
            if (operation == 0)
                FUZZ_CHECK(!CommandProtocol::DataLength(command),
                           "a rule violation for a known command");
        }
    }
    return 0;
}
