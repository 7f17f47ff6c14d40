#pragma once

// ONC RPC version 2 messages (RFC 5531): the call header a server reads, the replies it sends,
// and record marking, which frames messages on a byte stream.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>
#include <optional>
#include <variant>

namespace Rpc {

constexpr quint32 Version = 2;

enum TMessageType : quint32 { mtCall = 0, mtReply = 1 };
enum TAcceptStat : quint32 {
    asSuccess = 0,
    asProgUnavail = 1,
    asProgMismatch = 2,
    asProcUnavail = 3,
    asGarbageArgs = 4,
    asSystemErr = 5,
};
enum TAuthFlavor : quint32 { afNone = 0, afSys = 1 };
enum TAuthStat : quint32 { auBadCred = 1, auTooWeak = 5 };

// Credentials and verifiers carry at most this many bytes.
constexpr quint32 MaxAuthLength = 400;

struct TCall {
    quint32 Xid = 0;
    quint32 Program = 0;
    quint32 ProgramVersion = 0;
    quint32 Procedure = 0;
    // The procedure's arguments, still in XDR.
    QByteArray Arguments;
};

// What a message read from a client comes to: a call to run, a reply to send back at once
// (RPC_MISMATCH, a refused credential), or nothing to answer (no call at all, which a stream
// takes as a client that makes no sense).
struct TNoCall {};
using TReceived = std::variant<TCall, QByteArray, TNoCall>;
TReceived ReadCall(QByteArrayView message);

// Replies, each a whole message without record marking.
QByteArray Success(quint32 xid, QByteArrayView results);
QByteArray Refused(quint32 xid, TAcceptStat stat);
QByteArray ProgramMismatch(quint32 xid, quint32 low, quint32 high);

// A call message, as a client sends one (AUTH_NONE).
QByteArray CallMessage(quint32 xid, quint32 program, quint32 version, quint32 procedure,
                       QByteArrayView arguments);
// A reply as a client reads it: the xid and, for an accepted and successful call, the results.
struct TReply {
    quint32 Xid = 0;
    bool Accepted = false;
    quint32 Stat = 0; // accept_stat when accepted, reject_stat otherwise
    QByteArray Results;
};
std::optional<TReply> ReadReply(QByteArrayView message);

// Record marking: each fragment has a 4-byte header, the top bit marking the last fragment of a
// record and the other 31 bits its length.
QByteArray Record(QByteArrayView message);

// Gathers records from a stream in pieces of any size. A record longer than the limit, or a
// fragment header that announces one, fails the reader for good: nothing the stream brings
// after that can be trusted.
class TRecordReader {
public:
    explicit TRecordReader(qsizetype maxRecord) : maxRecord_(maxRecord) {}

    // Takes bytes and returns the records they complete, in order.
    QList<QByteArray> Take(QByteArrayView bytes);
    bool Failed() const { return failed_; }
    // Bytes held for records not complete yet.
    qsizetype Held() const { return header_.size() + record_.size(); }

private:
    qsizetype maxRecord_;
    QByteArray header_;
    QByteArray record_;
    qsizetype fragmentLeft_ = 0;
    bool lastFragment_ = false;
    bool inFragment_ = false;
    bool failed_ = false;
};

} // namespace Rpc
