// A remote client's bytes, in pieces of any size, through the SCPI engine to the instrument:
// nothing escapes, every parameter stays within its range, only commands the generator knows
// get a value, and the client reads only printable lines.

#include "fuzz/FuzzInput.h"
#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "model/Instrument.h"
#include "scpi/InstrumentScpi.h"
#include "scpi/ScpiEngine.h"

#include <QCoreApplication>
#include <memory>
#include <vector>

namespace {

// The link as the fuzzer plays it: *OPC? and *WAI wait until the next piece of input arrives,
// then settle, well or not.
class THeldInstrument : public TInstrumentScpi {
public:
    using TInstrumentScpi::TInstrumentScpi;
    std::vector<std::function<void(bool)>> Held;
    void WhenSettled(std::function<void(bool ok)> done) override {
        Held.push_back(std::move(done));
    }
    void Release(bool ok) {
        std::vector<std::function<void(bool)>> held;
        held.swap(Held);
        for (const auto &done : held)
            done(ok);
    }
};

void CheckReplies(const QByteArray &output) {
    for (char c : output)
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F),
                   QStringLiteral("reply byte %1").arg(int(quint8(c))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    const int piece = 1 + input.Byte() % 64;

    // The instrument as a program has it, on an application of its own for this input, so
    // nothing of it outlives the input. Its link stays down, so what it sends fails at once.
    int argc = 1;
    char name[] = "fuzz_scpi";
    char *argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    TInstrument session(FuzzFolder() + QStringLiteral("/memories.ini"), nullptr, 1);
    session.Reset();
    THeldInstrument instrument(session);
    QByteArray output;
    TScpiEngine engine(instrument, [&output](const QByteArray &reply) { output += reply; });

    bool ok = true;
    while (!input.Empty()) {
        QByteArray bytes;
        for (int i = 0; i < piece && !input.Empty(); ++i)
            bytes.append(char(input.Byte()));
        engine.Receive(bytes);
        instrument.Release(ok);
        ok = !ok;
    }
    engine.Receive("\n");
    instrument.Release(true);
    CheckReplies(output);
    // The link's answers to what went out, so they do not pile up from one input to the next.
    QCoreApplication::sendPostedEvents();

    const TPanelModel &model = session.Model();
    const RegisterCache &cache = session.Cache();

    for (int i = 0; i < ParameterCount; ++i)
        FUZZ_CHECK(model.Parameters[i].Value >= InitialParameters[i].Min &&
                       model.Parameters[i].Value <= InitialParameters[i].Max,
                   QStringLiteral("parameter %1 is %2").arg(i).arg(model.Parameters[i].Value));
    for (int command = 0; command < RegisterCache::SlotCount; ++command)
        if (!CommandProtocol::DataLength(quint8(command)))
            FUZZ_CHECK(!cache.IsCommandValid(quint8(command)),
                       QStringLiteral("slot %1 has no data length but became valid").arg(command));
    FUZZ_CHECK(engine.Errors().Count() <= TScpiErrorQueue::Capacity, "the error queue grew");
    return 0;
}
