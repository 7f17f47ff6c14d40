// The protocol against the generator model on a virtual clock, with replies dropped, damaged
// and late as the input decides: a value the protocol counts as acknowledged is what the
// generator holds.
//
// Late replies come either in time for the generator's frame (under its 500 ms frame time-out)
// or after the receive time-out gave up on them (1 to 2.5 s). A reply between the two comes
// after the generator gave up the frame it answers, yet in time for the panel to go on with it:
// the frame has no way to tell, so that band is left out.

#include "fuzz/FuzzInput.h"
#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "sim/VirtualLine.h"

namespace {

// The panel's commands and a value of each width.
constexpr quint8 Commands[] = {0, 1, 3, 5, 8, 10, 13, 15, 17, 18};

qint64 OnTheWire(quint8 command, qint32 value) {
    return GeneratorModel::Carried(command, value);
}

void CheckHeld(const GeneratorModel &model, quint8 command, qint32 value) {
    const std::optional<qint32> held = model.Register(command);
    FUZZ_CHECK(held && OnTheWire(command, *held) == OnTheWire(command, value),
               QStringLiteral("command %1 acknowledged with %2, the generator holds %3")
                   .arg(command)
                   .arg(OnTheWire(command, value))
                   .arg(held ? QString::number(OnTheWire(command, *held)) : QString("nothing")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    LineFaults faults;
    faults.dropShare = input.Share() / 2;
    faults.corruptShare = input.Share() / 2;
    faults.lateShare = input.Share();
    if (input.Byte() % 2) {
        faults.lateMinMs = 1000;
        faults.lateMaxMs = 2500;
    } else {
        faults.lateMaxMs = GeneratorModel::FrameTimeoutMs - 50;
    }
    const QByteArray operations = input.Bytes(24);
    // The fault decisions come from what is left, then none.
    GeneratorModel model;
    VirtualLine line(model, faults, [&input] { return input.Empty() ? 0.999 : input.Share(); });
    RegisterCache cache;
    CommandProtocol protocol(line, cache);

    for (int i = 0; i + 4 < operations.size(); i += 5) {
        const quint8 command = Commands[quint8(operations[i]) % std::size(Commands)];
        const qint32 value =
            qint32(quint8(operations[i + 1]) << 24 | quint8(operations[i + 2]) << 16 |
                   quint8(operations[i + 3]) << 8 | quint8(operations[i + 4]));
        switch (quint8(operations[i]) / 64) {
        case 0:
            cache.SetCommandValue(command, value);
            if (protocol.SendAll()) {
                for (quint8 slot : Commands) {
                    if (cache.IsCommandValid(slot))
                        CheckHeld(model, slot, cache.GetCommandValue(slot));
                }
            }
            break;
        case 1:
            line.Idle(200); // a timer tick
            [[fallthrough]];
        default:
            if (protocol.SendCommand(command, value))
                CheckHeld(model, command, value);
            break;
        }
    }
    return 0;
}
