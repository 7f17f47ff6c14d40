// A client's bytes on an ONC RPC stream, in pieces of any size: record marking, the call
// header, XDR fields and the portmapper's answers. Nothing escapes, a record never grows past
// the limit, every answer is a reply to the call's own xid, and a decoded field never claims
// more bytes than it was allowed.

#include "fuzz/FuzzInput.h"
#include "lan/Portmap.h"
#include "lan/Rpc.h"
#include "lan/Xdr.h"

namespace {

constexpr qsizetype Limit = 4096;

void CheckAnswer(const Rpc::TCall &call, const QByteArray &answer) {
    if (answer.isEmpty())
        return;
    const std::optional<Rpc::TReply> reply = Rpc::ReadReply(answer);
    FUZZ_CHECK(reply.has_value(), "an answer that is no reply");
    FUZZ_CHECK(reply->Xid == call.Xid, QStringLiteral("reply to xid %1").arg(reply->Xid));
}

// Reads the arguments as a decoder would, field after field, as the input chooses.
void ReadFields(const QByteArray &arguments, FuzzInput &input) {
    TXdrReader reader(arguments);
    for (int i = 0; i < 16 && reader.Ok(); ++i) {
        const quint8 choice = input.Byte();
        const qsizetype before = reader.Remaining();
        if (choice % 3 == 0) {
            const quint32 max = choice * 16u;
            const QByteArray field = reader.Opaque(max);
            FUZZ_CHECK(field.size() <= qsizetype(max), "an opaque field above its maximum");
        } else if (choice % 3 == 1) {
            reader.Boolean();
        } else {
            reader.Unsigned();
        }
        FUZZ_CHECK(reader.Remaining() <= before, "the reader went back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    const int piece = 1 + input.Byte() % 64;
    const QByteArray stream = input.Rest();
    FuzzInput choices(data, size);

    TPortmapper portmapper;
    Rpc::TRecordReader reader(Limit);
    for (qsizetype at = 0; at < stream.size() && !reader.Failed(); at += piece) {
        for (const QByteArray &record : reader.Take(
                 QByteArrayView(stream).sliced(at, qMin<qsizetype>(piece, stream.size() - at)))) {
            FUZZ_CHECK(record.size() <= Limit,
                       QStringLiteral("a record of %1 bytes").arg(record.size()));
            const Rpc::TReceived received = Rpc::ReadCall(record);
            if (const Rpc::TCall *call = std::get_if<Rpc::TCall>(&received)) {
                FUZZ_CHECK(call->Arguments.size() <= record.size(), "arguments beyond the record");
                CheckAnswer(*call, portmapper.Answer(*call, false));
                CheckAnswer(*call, portmapper.Answer(*call, true));
                ReadFields(call->Arguments, choices);
            } else if (const QByteArray *refusal = std::get_if<QByteArray>(&received)) {
                FUZZ_CHECK(Rpc::ReadReply(*refusal).has_value(), "a refusal that is no reply");
            }
            // The same bytes as a datagram: one message without record marking.
            Rpc::ReadReply(record);
        }
        FUZZ_CHECK(reader.Held() <= Limit + 4, QStringLiteral("%1 bytes held").arg(reader.Held()));
    }
    return 0;
}
