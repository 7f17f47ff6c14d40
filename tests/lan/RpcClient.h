/*
 * Gives tests an ONC RPC client over TCP with VXI-11 core calls on top, waiting on the event loop
 * so a server in the same process keeps serving. Send wraps a call message with a transaction id
 * into a record. Next feeds arriving bytes to a record reader, queues whole records, and decodes
 * one reply per call. TVxiClient writes XDR arguments for each core procedure, sends them through
 * Results, and reads the result fields in the order they were written. Split Send/Next pairs such
 * as SendRead with ReadResult let a test leave a call pending while it does something else.
 */
#pragma once

// An ONC RPC client of the test's own over TCP on this machine, and the VXI-11 calls on top of
// it, waiting on the event loop so a server in the same process goes on serving.

#include "lan/Rpc.h"
#include "lan/Vxi11.h"
#include "lan/Xdr.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <optional>

// Milliseconds, used both for connecting and for waiting on replies.
inline constexpr int RpcPatience = 10000;

class TRpcClient {
public:
    // Connecting blocks for up to the patience; whether it worked is only recorded, not thrown.
    explicit TRpcClient(quint16 port, const QHostAddress &host = QHostAddress::LocalHost) {
        socket_.connectToHost(host, port);
        connected_ = socket_.waitForConnected(RpcPatience);
    }
    bool Connected() const { return connected_; }
    QTcpSocket &Socket() { return socket_; }

    void Send(quint32 program, quint32 version, quint32 procedure, const QByteArray &arguments,
              quint32 xid = 0) {
        // Zero asks for the next automatic id: the first is 0x1001, because xid_ starts at 0x1000
        // and is raised before use. An explicit id leaves the counter alone.
        lastXid_ = xid ? xid : ++xid_;
        socket_.write(
            Rpc::Record(Rpc::CallMessage(lastXid_, program, version, procedure, arguments)));
    }
    quint32 LastXid() const { return lastXid_; }

    // The next reply, waited for; none when the server closed the connection or kept silent.
    std::optional<Rpc::TReply> Next(int patience = RpcPatience) {
        // Tries in order: a queued record, then bytes already in the socket, then the connection
        // state, and only then waits for more.
        for (;;) {
            if (!records_.isEmpty())
                return Rpc::ReadReply(records_.takeFirst());
            if (socket_.bytesAvailable() > 0) {
                // Any complete records the reader yields are queued; a reply that arrived together
                // with another waits here for the next call.
                records_ += reader_.Take(socket_.readAll());
                continue;
            }
            // Reached only when nothing is queued or buffered, so a closed connection means no
            // reply can still come.
            if (socket_.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            QSignalSpy arrived(&socket_, &QIODevice::readyRead);
            QSignalSpy gone(&socket_, &QAbstractSocket::disconnected);
            // Gives up only if nothing arrived within the patience, no disconnect was seen, and
            // nothing is buffered. After a disconnect the loop runs again so buffered bytes are
            // still read before the state check returns none.
            if (socket_.bytesAvailable() == 0 && !arrived.wait(patience) && gone.isEmpty() &&
                socket_.bytesAvailable() == 0)
                return std::nullopt;
        }
    }
    // Sends and then waits, so it suits calls whose reply comes straight back.
    std::optional<Rpc::TReply> Call(quint32 program, quint32 version, quint32 procedure,
                                    const QByteArray &arguments = {}) {
        Send(program, version, procedure, arguments);
        return Next();
    }
    // Whether the server closed the connection within the patience.
    bool Dropped() {
        // An already closed socket answers at once, without waiting.
        if (socket_.state() == QAbstractSocket::UnconnectedState)
            return true;
        QSignalSpy gone(&socket_, &QAbstractSocket::disconnected);
        // The state is checked again in case the close happened without the signal reaching this
        // spy.
        return gone.wait(RpcPatience) || socket_.state() == QAbstractSocket::UnconnectedState;
    }

private:
    QTcpSocket socket_;
    bool connected_ = false;
    // The base for automatic transaction ids.
    quint32 xid_ = 0x1000;
    quint32 lastXid_ = 0;
    // Size bound, 16 MiB, passed to the record reader.
    Rpc::TRecordReader reader_{16 * 1024 * 1024};
    // Complete records not yet returned by Next.
    QList<QByteArray> records_;
};

// The VXI-11 core channel's calls, each answering with the decoded result.
class TVxiClient : public TRpcClient {
public:
    using TRpcClient::TRpcClient;

    // Error stays -1 when the call failed or was not accepted, so tests can tell that apart from
    // any device error.
    struct TLinkResult {
        qint32 Error = -1;
        quint32 Link = 0;
        quint32 AbortPort = 0;
        quint32 MaxReceiveSize = 0;
    };
    struct TReadResult {
        qint32 Error = -1;
        qint32 Reason = 0;
        QByteArray Data;
    };

    // Keeps the whole reply in reply_ for LastReply, even a rejected one. A result reader is
    // returned only for an accepted, successful reply.
    std::optional<TXdrReader> Results(quint32 procedure, const QByteArray &arguments) {
        reply_ = Call(Vxi11::CoreProgram, Vxi11::CoreVersion, procedure, arguments);
        if (!reply_ || !reply_->Accepted || reply_->Stat != Rpc::asSuccess)
            return std::nullopt;
        return TXdrReader(reply_->Results);
    }

    // Argument order: client id 7, the lock flag, the lock timeout, then the device name. The four
    // result fields are read back in their XDR order.
    TLinkResult CreateLink(bool lock = false, quint32 lockTimeout = 0,
                           const QByteArray &device = "inst0") {
        TXdrWriter arguments;
        arguments.Signed(7).Boolean(lock).Unsigned(lockTimeout).Opaque(device);
        TLinkResult result;
        if (auto results = Results(Vxi11::cpCreateLink, arguments.Bytes())) {
            result.Error = results->Signed();
            result.Link = results->Unsigned();
            result.AbortPort = results->Unsigned();
            result.MaxReceiveSize = results->Unsigned();
        }
        return result;
    }
    qint32 Write(quint32 link, const QByteArray &data, quint32 flags = Vxi11::flEnd,
                 quint32 lockTimeout = 0) {
        TXdrWriter arguments;
        // Link, I/O timeout 1000, lock timeout, flags, then the data.
        arguments.Unsigned(link).Unsigned(1000).Unsigned(lockTimeout).Unsigned(flags).Opaque(data);
        auto results = Results(Vxi11::cpDeviceWrite, arguments.Bytes());
        return results ? results->Signed() : -1;
    }
    // Only sends; pair it with ReadResult(Next()) to collect the reply later.
    void SendRead(quint32 link, quint32 requestSize = 1024, quint32 ioTimeout = 2000,
                  quint32 flags = 0, char termChar = 0) {
        TXdrWriter arguments;
        arguments.Unsigned(link).Unsigned(requestSize).Unsigned(ioTimeout).Unsigned(0);
        // The term char goes through quint8 so a byte above 127 is not sign-extended to a large
        // unsigned value.
        arguments.Unsigned(flags).Unsigned(quint8(termChar));
        Send(Vxi11::CoreProgram, Vxi11::CoreVersion, Vxi11::cpDeviceRead, arguments.Bytes());
    }
    // Static, so it can decode a reply that Next returned after an earlier SendRead.
    static TReadResult ReadResult(const std::optional<Rpc::TReply> &reply) {
        TReadResult result;
        if (!reply || !reply->Accepted || reply->Stat != Rpc::asSuccess)
            return result;
        TXdrReader results(reply->Results);
        result.Error = results.Signed();
        result.Reason = results.Signed();
        // Data is read with the same 16 MiB bound as the record reader.
        result.Data = results.Opaque(16 * 1024 * 1024);
        return result;
    }
    TReadResult Read(quint32 link, quint32 requestSize = 1024, quint32 ioTimeout = 2000,
                     quint32 flags = 0, char termChar = 0) {
        SendRead(link, requestSize, ioTimeout, flags, termChar);
        return ReadResult(Next());
    }
    // device_readstb, device_trigger, device_clear, device_remote, device_local: the error, and
    // for readstb the status byte.
    std::pair<qint32, quint32> Generic(quint32 procedure, quint32 link, quint32 flags = 0,
                                       quint32 lockTimeout = 0) {
        // Link, flags, lock timeout, then I/O timeout 1000. Only readstb has a second result
        // field, the status byte.
        TXdrWriter arguments;
        arguments.Unsigned(link).Unsigned(flags).Unsigned(lockTimeout).Unsigned(1000);
        auto results = Results(procedure, arguments.Bytes());
        if (!results)
            return {-1, 0};
        const qint32 error = results->Signed();
        return {error, procedure == Vxi11::cpDeviceReadStb ? results->Unsigned() : 0};
    }
    // Only sends, so a test can leave a waiting lock pending and collect it later with
    // ErrorOf(Next()).
    void SendLock(quint32 link, quint32 flags, quint32 lockTimeout) {
        TXdrWriter arguments;
        arguments.Unsigned(link).Unsigned(flags).Unsigned(lockTimeout);
        Send(Vxi11::CoreProgram, Vxi11::CoreVersion, Vxi11::cpDeviceLock, arguments.Bytes());
    }
    // -1 when there is no accepted, successful reply; otherwise the first result word.
    static qint32 ErrorOf(const std::optional<Rpc::TReply> &reply) {
        if (!reply || !reply->Accepted || reply->Stat != Rpc::asSuccess)
            return -1;
        TXdrReader results(reply->Results);
        return results.Signed();
    }
    qint32 Lock(quint32 link, quint32 flags = 0, quint32 lockTimeout = 0) {
        SendLock(link, flags, lockTimeout);
        return ErrorOf(Next());
    }
    // For procedures whose only argument is the link.
    qint32 LinkCall(quint32 procedure, quint32 link) {
        auto results = Results(procedure, TXdrWriter().Unsigned(link).Bytes());
        return results ? results->Signed() : -1;
    }
    // Failures come back as fixed texts, so a test comparing answers sees which half failed.
    QByteArray Ask(quint32 link, const QByteArray &line) {
        if (Write(link, line) != Vxi11::erNone)
            return "write failed";
        const TReadResult read = Read(link);
        return read.Error == Vxi11::erNone ? read.Data : "read failed";
    }
    // The raw reply of the last call made through Results, for checking how it was rejected.
    const std::optional<Rpc::TReply> &LastReply() const { return reply_; }

private:
    std::optional<Rpc::TReply> reply_;
};
