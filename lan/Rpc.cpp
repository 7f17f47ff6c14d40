/*
 * Builds and reads ONC RPC messages in XDR and frames them on byte streams. On the server side,
 * ReadCall turns a message into a TCall or into a ready denial, and Success, Refused and
 * ProgramMismatch build accepted replies on a shared header. On the client side, CallMessage and
 * ReadReply do the reverse. Record wraps a message as one last fragment, and TRecordReader gathers
 * fragments back into whole records across reads of any size.
 */
#include "lan/Rpc.h"

#include "lan/Xdr.h"

#include <QtEndian>

namespace Rpc {

namespace {

enum TReplyStat : quint32 { rsAccepted = 0, rsDenied = 1 };
enum TRejectStat : quint32 { rjRpcMismatch = 0, rjAuthError = 1 };

// The fragment header's top bit; the other 31 bits hold the length, so a 28-byte message gets the
// header 0x8000001C.
constexpr quint32 LastFragment = 0x80000000u;

// Every reply starts with the call's xid, REPLY, and whether the call was accepted or denied.
TXdrWriter ReplyHeader(quint32 xid, TReplyStat stat) {
    TXdrWriter writer;
    writer.Unsigned(xid).Unsigned(mtReply).Unsigned(stat);
    return writer;
}

TXdrWriter AcceptedHeader(quint32 xid, TAcceptStat stat) {
    TXdrWriter writer = ReplyHeader(xid, rsAccepted);
    // Verifier: AUTH_NONE.
    writer.Unsigned(afNone).Opaque({}).Unsigned(stat);
    return writer;
}

} // namespace

TReceived ReadCall(QByteArrayView message) {
    TXdrReader reader(message);
    TCall call;
    call.Xid = reader.Unsigned();
    const quint32 type = reader.Unsigned();
    // A message too short for the xid and type, or one that is not a call, is no call at all.
    if (!reader.Ok() || type != mtCall)
        return TNoCall{};
    const quint32 rpcVersion = reader.Unsigned();
    if (!reader.Ok())
        return TNoCall{};
    // Any RPC version other than 2 is denied with RPC_MISMATCH, naming 2 as both lowest and
    // highest, before the rest of the message is read.
    if (rpcVersion != Version) {
        TXdrWriter writer = ReplyHeader(call.Xid, rsDenied);
        writer.Unsigned(rjRpcMismatch).Unsigned(Version).Unsigned(Version);
        return writer.Bytes();
    }
    call.Program = reader.Unsigned();
    call.ProgramVersion = reader.Unsigned();
    call.Procedure = reader.Unsigned();
    const quint32 credentialFlavor = reader.Unsigned();
    // Credential and verifier bodies are skipped, each read as opaque of at most MaxAuthLength
    // bytes.
    reader.Opaque(MaxAuthLength);
    const quint32 verifierFlavor = reader.Unsigned();
    reader.Opaque(MaxAuthLength);
    if (!reader.Ok())
        return TNoCall{};
    // AUTH_SYS tells who the client says it is, which proves nothing: it is taken as none.
    if ((credentialFlavor != afNone && credentialFlavor != afSys) || verifierFlavor != afNone) {
        // Other flavors are denied with AUTH_ERROR and AUTH_TOOWEAK.
        TXdrWriter writer = ReplyHeader(call.Xid, rsDenied);
        writer.Unsigned(rjAuthError).Unsigned(auTooWeak);
        return writer.Bytes();
    }
    // The arguments are the tail the reader left: the message from its size less the bytes
    // remaining.
    call.Arguments = message.sliced(message.size() - reader.Remaining()).toByteArray();
    return call;
}

QByteArray Success(quint32 xid, QByteArrayView results) {
    TXdrWriter writer = AcceptedHeader(xid, asSuccess);
    writer.Raw(results);
    return writer.Bytes();
}

QByteArray Refused(quint32 xid, TAcceptStat stat) {
    // The status alone with no body after it, which is the whole reply for PROG_UNAVAIL,
    // PROC_UNAVAIL and GARBAGE_ARGS.
    return AcceptedHeader(xid, stat).Bytes();
}

QByteArray ProgramMismatch(quint32 xid, quint32 low, quint32 high) {
    TXdrWriter writer = AcceptedHeader(xid, asProgMismatch);
    writer.Unsigned(low).Unsigned(high);
    return writer.Bytes();
}

QByteArray CallMessage(quint32 xid, quint32 program, quint32 version, quint32 procedure,
                       QByteArrayView arguments) {
    TXdrWriter writer;
    writer.Unsigned(xid).Unsigned(mtCall).Unsigned(Version);
    writer.Unsigned(program).Unsigned(version).Unsigned(procedure);
    // The credential and the verifier are both AUTH_NONE, each with an empty body.
    writer.Unsigned(afNone).Opaque({}).Unsigned(afNone).Opaque({});
    writer.Raw(arguments);
    return writer.Bytes();
}

std::optional<TReply> ReadReply(QByteArrayView message) {
    TXdrReader reader(message);
    TReply reply;
    reply.Xid = reader.Unsigned();
    if (reader.Unsigned() != mtReply)
        return std::nullopt;
    const quint32 stat = reader.Unsigned();
    // An accepted reply has a verifier before its status, skipped here. A denied reply goes
    // straight to reject_stat, so Stat means different things in the two cases.
    if (stat == rsAccepted) {
        reply.Accepted = true;
        reader.Unsigned();
        reader.Opaque(MaxAuthLength);
    }
    reply.Stat = reader.Unsigned();
    if (!reader.Ok())
        return std::nullopt;
    // Results are all bytes after the status, whatever the status is.
    reply.Results = message.sliced(message.size() - reader.Remaining()).toByteArray();
    return reply;
}

QByteArray Record(QByteArrayView message) {
    QByteArray record(4, Qt::Uninitialized);
    // The whole message goes out as one fragment, marked last.
    qToBigEndian(quint32(message.size()) | LastFragment, record.data());
    record.append(message);
    return record;
}

QList<QByteArray> TRecordReader::Take(QByteArrayView bytes) {
    QList<QByteArray> records;
    while (!failed_ && !bytes.isEmpty()) {
        if (!inFragment_) {
            // A header may arrive split across reads; header_ keeps its first bytes until all four
            // are in.
            const qsizetype need = 4 - header_.size();
            header_.append(bytes.first(qMin(need, bytes.size())));
            bytes = bytes.sliced(qMin(need, bytes.size()));
            if (header_.size() < 4)
                break;
            const quint32 header = qFromBigEndian<quint32>(header_.constData());
            header_.clear();
            fragmentLeft_ = qsizetype(header & ~LastFragment);
            lastFragment_ = (header & LastFragment) != 0;
            inFragment_ = true;
            // The limit counts the record so far plus the announced fragment, and is checked
            // before any of the body is taken. With a 65536-byte limit and 65000 bytes held, a
            // header announcing 1000 more fails the reader.
            if (fragmentLeft_ > maxRecord_ - record_.size()) {
                failed_ = true;
                record_.clear();
                break;
            }
        }
        const qsizetype take = qMin(fragmentLeft_, bytes.size());
        record_.append(bytes.first(take));
        bytes = bytes.sliced(take);
        fragmentLeft_ -= take;
        // A zero-length fragment ends at once, even with no bytes left. When it is the last
        // fragment, the record built so far is returned, and that record may be empty.
        if (fragmentLeft_ == 0) {
            inFragment_ = false;
            if (lastFragment_) {
                records.append(record_);
                record_.clear();
            }
        }
    }
    return records;
}

} // namespace Rpc
