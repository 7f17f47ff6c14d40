/*
 * Registers a program's TCP listener with the system's rpcbind, or answers portmapper calls for it
 * directly. TRpcbindClient sends rpcbind version 3 UNSET and SET calls over a local socket. For
 * Register this runs asynchronously: the callback fires on the second reply, on a failure or when
 * the timer runs out. For Unregister it blocks. TPortmapper listens on TCP and UDP with one port
 * number, hands each TCP client to a TRpcConnection and answers datagrams itself; both paths use
 * Answer. Until Listen has run, program_ and tcpPort_ are zero.
 */
#include "lan/Portmap.h"

#include "lan/RpcConnection.h"
#include "lan/Xdr.h"

#include <QNetworkDatagram>

namespace Portmap {

// The network id follows the listener's address family; any address that is not IPv6 is treated as
// IPv4.
QString NetId(const QHostAddress &address) {
    return address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("tcp6")
                                                               : QStringLiteral("tcp");
}

QString UniversalAddress(const QHostAddress &address, quint16 port) {
    QString host;
    if (address == QHostAddress(QHostAddress::Any) ||
        address == QHostAddress(QHostAddress::AnyIPv4))
        host = QStringLiteral("0.0.0.0");
    else
        host = address.toString();
    return QStringLiteral("%1.%2.%3").arg(host).arg(port >> 8).arg(port & 0xFF);
}

} // namespace Portmap

namespace {

// Milliseconds that each blocking step of Unregister may wait.
constexpr int UnregisterPatience = 500;
// Milliseconds Register allows for the whole exchange, from connecting to the last reply.
constexpr int RegisterPatience = 3000;
constexpr quint32 MaxRpcbindString = 256;

} // namespace

TRpcbindClient::TRpcbindClient(const QString &socketPath, QObject *parent)
    : QObject(parent), socketPath_(socketPath) {
    connect(&socket_, &QLocalSocket::readyRead, this, &TRpcbindClient::Received);
    // An error and the daemon closing the socket both end a pending registration through Fail.
    // After a finished registration, Fail finds no callback left and only resets the count.
    connect(&socket_, &QLocalSocket::errorOccurred, this, &TRpcbindClient::Fail);
    connect(&socket_, &QLocalSocket::disconnected, this, &TRpcbindClient::Fail);
    patience_.setSingleShot(true);
    patience_.setInterval(RegisterPatience);
    // The socket is dropped so no late reply is read, and the caller hears false.
    connect(&patience_, &QTimer::timeout, this, [this] {
        socket_.abort();
        Fail();
    });
}

// Builds rpcbind's argument: program, version, network id, universal address and an empty owner,
// each string as XDR opaque. It is sent as one record-marked call with a fresh xid.
void TRpcbindClient::Send(quint32 procedure, quint32 program, quint32 version, const QString &netId,
                          const QString &address) {
    TXdrWriter arguments;
    arguments.Unsigned(program).Unsigned(version);
    arguments.Opaque(netId.toLatin1()).Opaque(address.toLatin1()).Opaque({});
    socket_.write(Rpc::Record(Rpc::CallMessage(++xid_, Portmap::Program, Portmap::RpcbindVersion,
                                               procedure, arguments.Bytes())));
}

void TRpcbindClient::Register(quint32 program, quint32 version, const QHostAddress &address,
                              quint16 port, std::function<void(bool ok)> done) {
    done_ = std::move(done);
    // Two replies are expected: one for the UNSET and one for the SET, both sent on connecting.
    awaited_ = 2;
    // Any earlier exchange is dropped and the reader starts afresh, so half a record from it
    // cannot mix with the new replies.
    socket_.abort();
    reader_ = Rpc::TRecordReader(64 * 1024);
    // Only the newest connected handler stays. Without this, each Register would add another
    // handler, and every later connect would send its calls again.
    QObject::disconnect(connected_);
    connected_ = connect(&socket_, &QLocalSocket::connected, this, [=, this] {
        // An empty network id takes back every registration of the program, whoever made it.
        Send(Portmap::ppUnset, program, version, QString(), QString());
        Send(Portmap::ppSet, program, version, Portmap::NetId(address),
             Portmap::UniversalAddress(address, port));
    });
    // The timer covers connecting as well as waiting for the replies.
    patience_.start();
    socket_.connectToServer(socketPath_);
}

void TRpcbindClient::Received() {
    for (const QByteArray &record : reader_.Take(socket_.readAll())) {
        const std::optional<Rpc::TReply> reply = Rpc::ReadReply(record);
        // An unreadable reply, a denied call or any accept status other than success fails the
        // whole registration, even when it answers the UNSET.
        if (!reply || !reply->Accepted || reply->Stat != Rpc::asSuccess) {
            Fail();
            return;
        }
        TXdrReader results(reply->Results);
        // rpcbind answers SET and UNSET with an XDR boolean.
        const bool taken = results.Boolean();
        // The last reply is the registration's; the unset before it may find nothing to take.
        if (--awaited_ == 0) {
            // ok needs a readable boolean that is true; a SET the daemon refuses answers false.
            const bool ok = results.Ok() && taken;
            // The callback is taken out before the socket closes. The disconnected signal that
            // follows then reaches Fail with nothing left to call.
            auto done = std::exchange(done_, nullptr);
            patience_.stop();
            socket_.disconnectFromServer();
            if (done)
                done(ok);
        }
    }
    // A record above 64 KiB fails the reader for good, and the registration with it.
    if (reader_.Failed())
        Fail();
}

// Runs the callback at most once. done_ is emptied before the call, so repeated errors, a
// disconnect and the timer cannot each report false.
void TRpcbindClient::Fail() {
    awaited_ = 0;
    patience_.stop();
    if (auto done = std::exchange(done_, nullptr))
        done(false);
}

// Uses its own blocking local socket apart from socket_, so it works without the event loop
// turning. Clearing done_ means a Register still under way never reports.
void TRpcbindClient::Unregister(quint32 program, quint32 version) {
    done_ = nullptr;
    patience_.stop();
    socket_.abort();
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(UnregisterPatience))
        return;
    TXdrWriter arguments;
    // The network id, address and owner are all empty, so the UNSET takes back the program's
    // registrations on every network id.
    arguments.Unsigned(program).Unsigned(version).Opaque({}).Opaque({}).Opaque({});
    socket.write(Rpc::Record(Rpc::CallMessage(++xid_, Portmap::Program, Portmap::RpcbindVersion,
                                              Portmap::ppUnset, arguments.Bytes())));
    // The daemon acts on the call before it answers: the answer tells it is done.
    if (socket.waitForBytesWritten(UnregisterPatience))
        socket.waitForReadyRead(UnregisterPatience);
    // The reply's content is never parsed. The three bounded waits keep Unregister to about 1.5
    // seconds at most.
    socket.abort();
}

TPortmapper::TPortmapper(QObject *parent) : QObject(parent) {
    connect(&tcp_, &QTcpServer::newConnection, this, &TPortmapper::Accept);
    connect(&udp_, &QUdpSocket::readyRead, this, &TPortmapper::ReadDatagrams);
}

bool TPortmapper::Listen(const QHostAddress &address, quint32 program, quint32 version,
                         quint16 tcpPort, quint16 port) {
    // Closing first lets Listen be called again to move the portmapper.
    Close();
    program_ = program;
    version_ = version;
    tcpPort_ = tcpPort;
    QHostAddress on = address;
    if (!address.isLoopback())
        on = address.protocol() == QAbstractSocket::IPv6Protocol
                 ? QHostAddress(QHostAddress::AnyIPv6)
                 : QHostAddress(QHostAddress::AnyIPv4);
    if (!tcp_.listen(on, port))
        return false;
    // UDP takes the port TCP actually got, so with port 0 both share one number, which GETPORT and
    // DUMP report for either protocol. If UDP cannot have it, TCP is closed again and nothing
    // listens.
    if (!udp_.bind(on, tcp_.serverPort())) {
        tcp_.close();
        return false;
    }
    return true;
}

void TPortmapper::Close() {
    tcp_.close();
    udp_.close();
}

void TPortmapper::Accept() {
    // Each connection is a child of the portmapper and deletes itself when its client goes. Calls
    // are answered inside OnCall, since Answer never waits.
    while (QTcpSocket *socket = tcp_.nextPendingConnection()) {
        auto *connection = new TRpcConnection(socket, this);
        connection->OnCall = [this, connection](const Rpc::TCall &call) {
            QByteArray answer = Answer(call, false);
            connection->Reply(answer.isEmpty() ? Rpc::Refused(call.Xid, Rpc::asProcUnavail)
                                               : answer);
        };
    }
}

void TPortmapper::ReadDatagrams() {
    while (udp_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udp_.receiveDatagram(64 * 1024);
        // Datagrams are read whole, up to 64 KiB. A reply that ReadCall built itself (version
        // mismatch, refused credentials) goes back unchanged, and a message that is no call gets
        // no answer.
        const Rpc::TReceived received = Rpc::ReadCall(datagram.data());
        QByteArray answer;
        if (const Rpc::TCall *call = std::get_if<Rpc::TCall>(&received))
            answer = Answer(*call, true);
        else if (const QByteArray *reply = std::get_if<QByteArray>(&received))
            answer = *reply;
        // An empty answer, such as a broadcast for another program, sends nothing.
        if (!answer.isEmpty())
            udp_.writeDatagram(answer, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

QByteArray TPortmapper::Answer(const Rpc::TCall &call, bool datagram) const {
    if (call.Program != Portmap::Program)
        return Rpc::Refused(call.Xid, Rpc::asProgUnavail);
    // Only portmapper version 2 is served; PROG_MISMATCH names 2 as both the lowest and the
    // highest version.
    if (call.ProgramVersion != Portmap::Version)
        return Rpc::ProgramMismatch(call.Xid, Portmap::Version, Portmap::Version);
    TXdrReader arguments(call.Arguments);
    TXdrWriter results;
    switch (call.Procedure) {
    case Portmap::ppNull:
        break;
    case Portmap::ppSet:
    case Portmap::ppUnset:
        // Version 2 SET and UNSET carry one mapping of four words: program, version, protocol and
        // port. Well-formed calls are answered false.
        arguments.Unsigned();
        arguments.Unsigned();
        arguments.Unsigned();
        arguments.Unsigned();
        if (!arguments.AtEnd())
            return Rpc::Refused(call.Xid, Rpc::asGarbageArgs);
        results.Boolean(false);
        break;
    case Portmap::ppGetPort: {
        const quint32 program = arguments.Unsigned();
        const quint32 version = arguments.Unsigned();
        const quint32 protocol = arguments.Unsigned();
        arguments.Unsigned();
        if (!arguments.AtEnd())
            return Rpc::Refused(call.Xid, Rpc::asGarbageArgs);
        // 0 is the portmapper's answer for "no mapping". The served program is on TCP only, so
        // GETPORT for it with protocol 17 gives 0. The portmapper itself is reported on TCP or UDP
        // at the TCP server's port, which UDP shares.
        quint32 port = 0;
        if (program == program_ && version == version_ && protocol == Portmap::ptTcp)
            port = tcpPort_;
        else if (program == Portmap::Program && version == Portmap::Version &&
                 (protocol == Portmap::ptTcp || protocol == Portmap::ptUdp))
            port = tcp_.serverPort();
        results.Unsigned(port);
        break;
    }
    case Portmap::ppDump: {
        if (!arguments.AtEnd())
            return Rpc::Refused(call.Xid, Rpc::asGarbageArgs);
        // An XDR list puts true before each entry and false at its end: here true and four words,
        // three times over, then false.
        const quint32 mappings[][4] = {
            {Portmap::Program, Portmap::Version, Portmap::ptTcp, tcp_.serverPort()},
            {Portmap::Program, Portmap::Version, Portmap::ptUdp, tcp_.serverPort()},
            {program_, version_, Portmap::ptTcp, tcpPort_},
        };
        for (const auto &mapping : mappings) {
            results.Boolean(true);
            for (quint32 field : mapping)
                results.Unsigned(field);
        }
        results.Boolean(false);
        break;
    }
    case Portmap::ppCallIt: {
        // The arguments are program, version, procedure and the forwarded call's own arguments as
        // opaque of up to 64 KiB.
        const quint32 program = arguments.Unsigned();
        const quint32 version = arguments.Unsigned();
        const quint32 procedure = arguments.Unsigned();
        arguments.Opaque(64 * 1024);
        // Only procedure 0 of the served program counts, and nothing is run for it.
        const bool ours = program == program_ && version == version_ && procedure == 0;
        // A broadcast for a program or procedure not here gets no answer, as the protocol
        // wants: every portmapper on the network would answer otherwise.
        if (!arguments.AtEnd() || !ours) {
            if (datagram)
                return {};
            // A stream caller still gets a reply: GARBAGE_ARGS when bytes are left over, otherwise
            // PROC_UNAVAIL.
            return Rpc::Refused(call.Xid,
                                arguments.AtEnd() ? Rpc::asProcUnavail : Rpc::asGarbageArgs);
        }
        // The port of the program called, and the NULL procedure's empty result.
        results.Unsigned(tcpPort_).Opaque({});
        break;
    }
    default:
        return Rpc::Refused(call.Xid, Rpc::asProcUnavail);
    }
    return Rpc::Success(call.Xid, results.Bytes());
}
