#include "lan/Vxi11Server.h"

#include "lan/Portmap.h"
#include "lan/RpcConnection.h"
#include "lan/Vxi11.h"
#include "lan/Xdr.h"
#include "scpi/ScpiEngine.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <climits>
#include <deque>

using namespace Vxi11;

namespace {

constexpr quint32 MaxDeviceName = 256;
// Message available: the status byte bit a link's unread reply sets.
constexpr quint8 MessageAvailable = 0x10;

// The result of a procedure that failed with error, in the shape that procedure answers with.
QByteArray ErrorResults(quint32 procedure, TError error) {
    TXdrWriter results;
    results.Signed(error);
    switch (procedure) {
    case cpCreateLink:
        results.Unsigned(0).Unsigned(0).Unsigned(0);
        break;
    case cpDeviceWrite:
    case cpDeviceReadStb:
        results.Unsigned(0);
        break;
    case cpDeviceRead:
        results.Signed(0).Opaque({});
        break;
    case cpDeviceDocmd:
        results.Opaque({});
        break;
    default:
        break;
    }
    return results.Bytes();
}

bool IsDeviceName(const QByteArray &name) {
    static const QRegularExpression pattern(QStringLiteral("^inst[0-9]{1,3}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(QString::fromLatin1(name)).hasMatch();
}

} // namespace

// One link: a remote client's session, the message it is still sending and the replies it has
// not read.
struct TVxi11Server::TLink {
    quint32 Id = 0;
    TRpcConnection *Owner = nullptr;
    std::unique_ptr<TScpiEngine> Engine;
    QByteArray Input;
    std::deque<QByteArray> Output;
    qsizetype OutputBytes = 0;
    qsizetype ReadOffset = 0; // into Output.front()
};

// A call being run, and while it waits, what it waits for.
struct TVxi11Server::TPending {
    enum TWait { wtNothing, wtLock, wtOutput };
    QPointer<TRpcConnection> Connection;
    Rpc::TCall Call;
    quint32 LinkId = 0;
    TWait Waiting = wtNothing;
    QTimer *Timer = nullptr; // a child of the server, so none outlives it
};

TVxi11Server::TVxi11Server(TScpiInstrument &instrument, QObject *parent)
    : QObject(parent), instrument_(instrument) {
    connect(&core_, &QTcpServer::newConnection, this, &TVxi11Server::AcceptCore);
    connect(&abort_, &QTcpServer::newConnection, this, &TVxi11Server::AcceptAbort);
}

TVxi11Server::~TVxi11Server() {
    Close();
}

bool TVxi11Server::Listen(const QHostAddress &address, quint16 port) {
    Close();
    if (!core_.listen(address, port)) {
        errorString_ = core_.errorString();
        return false;
    }
    if (!abort_.listen(address, 0)) {
        errorString_ = abort_.errorString();
        core_.close();
        return false;
    }
    errorString_.clear();
    Announce();
    return true;
}

void TVxi11Server::Close() {
    core_.close();
    abort_.close();
    for (TRpcConnection *connection : QList<TRpcConnection *>(connections_))
        connection->Close();
    // Abort channel connections are children of the server socket's owner: close them too.
    for (TRpcConnection *connection : findChildren<TRpcConnection *>(Qt::FindDirectChildrenOnly))
        connection->Close();
    for (TPending *pending : QList<TPending *>(pending_))
        Forget(pending);
    if (registered_ && rpcbind_)
        rpcbind_->Unregister(CoreProgram, CoreVersion);
    registered_ = false;
    rpcbind_.reset();
    portmapper_.reset();
    SetDiscovery(diNone);
}

QString TVxi11Server::DiscoveryNote() const {
    if (discovery_ != diUnavailable)
        return {};
    return QStringLiteral("VISA INSTR addresses and discovery need rpcbind (Debian package "
                          "rpcbind); the raw socket works without it.");
}

void TVxi11Server::SetDiscovery(TDiscovery discovery) {
    if (discovery_ == discovery)
        return;
    discovery_ = discovery;
    emit DiscoveryChanged(discovery);
}

void TVxi11Server::Announce() {
    const QHostAddress address = core_.serverAddress();
    const quint16 port = core_.serverPort();
    auto ownPortmapper = [this, address, port] {
        portmapper_ = std::make_unique<TPortmapper>();
        if (OwnPortmapper && portmapper_->Listen(address, CoreProgram, CoreVersion, port)) {
            SetDiscovery(diOwnPortmapper);
        } else {
            portmapper_.reset();
            SetDiscovery(diUnavailable);
        }
    };
    if (!QFileInfo::exists(RpcbindSocket)) {
        ownPortmapper();
        return;
    }
    SetDiscovery(diPending);
    rpcbind_ = std::make_unique<TRpcbindClient>(RpcbindSocket);
    rpcbind_->Register(CoreProgram, CoreVersion, address, port, [this, ownPortmapper](bool ok) {
        if (ok) {
            registered_ = true;
            SetDiscovery(diRpcbind);
        } else {
            ownPortmapper();
        }
    });
}

void TVxi11Server::AcceptCore() {
    while (QTcpSocket *socket = core_.nextPendingConnection()) {
        auto *connection = new TRpcConnection(socket, this);
        connections_.append(connection);
        connection->OnCall = [this, connection](const Rpc::TCall &call) { Take(connection, call); };
        connect(connection, &TRpcConnection::Closed, this,
                [this, connection] { Drop(connection); });
        emit ClientCountChanged(ClientCount());
    }
}

void TVxi11Server::AcceptAbort() {
    while (QTcpSocket *socket = abort_.nextPendingConnection()) {
        auto *connection = new TRpcConnection(socket, this);
        connection->OnCall = [this, connection](const Rpc::TCall &call) {
            AbortCall(connection, call);
        };
    }
}

void TVxi11Server::AbortCall(TRpcConnection *connection, const Rpc::TCall &call) {
    if (call.Program != AbortProgram)
        return connection->Reply(Rpc::Refused(call.Xid, Rpc::asProgUnavail));
    if (call.ProgramVersion != AbortVersion)
        return connection->Reply(Rpc::ProgramMismatch(call.Xid, AbortVersion, AbortVersion));
    if (call.Procedure == apNull)
        return connection->Reply(Rpc::Success(call.Xid, {}));
    if (call.Procedure != apDeviceAbort)
        return connection->Reply(Rpc::Refused(call.Xid, Rpc::asProcUnavail));
    TXdrReader arguments(call.Arguments);
    const quint32 id = arguments.Unsigned();
    if (!arguments.AtEnd())
        return connection->Reply(Rpc::Refused(call.Xid, Rpc::asGarbageArgs));
    TError error = links_.contains(id) ? erNone : erInvalidLink;
    // The link's call that waits ends now, with "abort".
    for (TPending *pending : QList<TPending *>(pending_))
        if (pending_.contains(pending) && pending->LinkId == id &&
            pending->Waiting != TPending::wtNothing)
            Finish(pending, ErrorResults(pending->Call.Procedure, erAbort));
    connection->Reply(Rpc::Success(call.Xid, TXdrWriter().Signed(error).Bytes()));
}

void TVxi11Server::Take(TRpcConnection *connection, const Rpc::TCall &call) {
    if (call.Program != CoreProgram)
        return connection->Reply(Rpc::Refused(call.Xid, Rpc::asProgUnavail));
    if (call.ProgramVersion != CoreVersion)
        return connection->Reply(Rpc::ProgramMismatch(call.Xid, CoreVersion, CoreVersion));
    auto *pending = new TPending;
    pending->Connection = connection;
    pending->Call = call;
    pending->Timer = new QTimer(this);
    pending->Timer->setSingleShot(true);
    connect(pending->Timer, &QTimer::timeout, this, [this, pending] { Expire(pending); });
    pending_.append(pending);
    Run(pending);
}

void TVxi11Server::Finish(TPending *pending, const QByteArray &results) {
    Answer(pending, Rpc::Success(pending->Call.Xid, results));
}

void TVxi11Server::Answer(TPending *pending, const QByteArray &message) {
    // Forgotten first: a client that is gone by the time its answer goes out drops its calls,
    // this one among them.
    const QPointer<TRpcConnection> connection = pending->Connection;
    Forget(pending);
    if (connection)
        connection->Reply(message);
}

void TVxi11Server::Expire(TPending *pending) {
    const TError error = pending->Waiting == TPending::wtLock ? erDeviceLocked : erIoTimeout;
    Finish(pending, ErrorResults(pending->Call.Procedure, error));
}

// Runs a call, or runs it again when what it waited for may have come. Each procedure reads
// its arguments whole first; a call that waits is run again from the start, so nothing before
// the wait may change anything.
void TVxi11Server::Run(TPending *pending) {
    const Rpc::TCall &call = pending->Call;
    TXdrReader arguments(call.Arguments);
    auto garbage = [this, pending] {
        Answer(pending, Rpc::Refused(pending->Call.Xid, Rpc::asGarbageArgs));
    };
    auto fail = [this, pending](TError error) {
        Finish(pending, ErrorResults(pending->Call.Procedure, error));
    };
    auto wait = [pending](TPending::TWait what, quint32 timeout) {
        if (pending->Waiting != what) {
            pending->Waiting = what;
            pending->Timer->start(int(qMin<quint32>(timeout, quint32(INT_MAX))));
        }
    };
    // A link's calls while another link holds the lock: they wait for it when the client asks
    // so and gives them time, else they fail with "device locked by another link".
    auto lockedOut = [this, pending, wait, fail](TLink *link, quint32 flags, quint32 lockTimeout) {
        if (lockHolder_ == 0 || lockHolder_ == link->Id)
            return false;
        if ((flags & flWaitLock) && lockTimeout > 0)
            wait(TPending::wtLock, lockTimeout);
        else
            fail(erDeviceLocked);
        return true;
    };

    switch (call.Procedure) {
    case cpNull:
        if (!arguments.AtEnd())
            return garbage();
        return Finish(pending, {});

    case cpCreateLink: {
        arguments.Signed(); // the client's own number for the link, which tells nothing here
        const bool lockDevice = arguments.Boolean();
        const quint32 lockTimeout = arguments.Unsigned();
        const QByteArray device = arguments.Opaque(MaxDeviceName);
        if (!arguments.AtEnd())
            return garbage();
        if (!IsDeviceName(device))
            return fail(erDeviceNotAccessible);
        if (links_.size() >= MaxLinks)
            return fail(erOutOfResources);
        if (lockDevice && lockHolder_ != 0) {
            if (lockTimeout > 0)
                return wait(TPending::wtLock, lockTimeout);
            return fail(erDeviceLocked);
        }
        while (nextLinkId_ == 0 || links_.contains(nextLinkId_))
            ++nextLinkId_;
        auto *link = new TLink;
        link->Id = nextLinkId_++;
        link->Owner = pending->Connection;
        const quint32 id = link->Id;
        StartSession(link);
        links_.insert(id, link);
        if (lockDevice)
            lockHolder_ = id;
        TXdrWriter results;
        results.Signed(erNone).Unsigned(id).Unsigned(abort_.serverPort()).Unsigned(MaxReceiveSize);
        return Finish(pending, results.Bytes());
    }

    case cpDeviceWrite: {
        const quint32 id = arguments.Unsigned();
        arguments.Unsigned(); // io_timeout: a write never waits for the generator
        const quint32 lockTimeout = arguments.Unsigned();
        const quint32 flags = arguments.Unsigned();
        const QByteArray data = arguments.Opaque(quint32(TRpcConnection::MaxRecord));
        if (!arguments.AtEnd())
            return garbage();
        TLink *link = links_.value(id);
        pending->LinkId = id;
        if (!link)
            return fail(erInvalidLink);
        if (lockedOut(link, flags, lockTimeout))
            return;
        link->Input.append(data);
        if (flags & flEnd) {
            QByteArray message = std::exchange(link->Input, QByteArray());
            if (!message.endsWith('\n'))
                message.append('\n');
            link->Engine->Receive(message);
        } else if (link->Input.size() > TScpiEngine::MaxQueuedBytes) {
            // A message without end that grows past what a session keeps: the session drops it
            // and reports the overrun.
            link->Engine->Receive(std::exchange(link->Input, QByteArray()));
        }
        return Finish(pending, TXdrWriter().Signed(erNone).Unsigned(quint32(data.size())).Bytes());
    }

    case cpDeviceRead: {
        const quint32 id = arguments.Unsigned();
        const quint32 requestSize = arguments.Unsigned();
        const quint32 ioTimeout = arguments.Unsigned();
        const quint32 lockTimeout = arguments.Unsigned();
        const quint32 flags = arguments.Unsigned();
        const char termChar = char(arguments.Unsigned() & 0xFF);
        if (!arguments.AtEnd())
            return garbage();
        TLink *link = links_.value(id);
        pending->LinkId = id;
        if (!link)
            return fail(erInvalidLink);
        if (lockedOut(link, flags, lockTimeout))
            return;
        if (link->Output.empty()) {
            if (ioTimeout == 0)
                return fail(erIoTimeout);
            return wait(TPending::wtOutput, ioTimeout);
        }
        // One reply at most per read: up to the request size, up to the termination character
        // when the client asks for one, up to the reply's end.
        const qsizetype request = qMin<qsizetype>(requestSize, TRpcConnection::MaxRecord - 4096);
        const QByteArray &front = link->Output.front();
        qsizetype take = qMin(front.size() - link->ReadOffset, request);
        qint32 reason = 0;
        if (flags & flTermCharSet) {
            const qsizetype at = front.indexOf(termChar, link->ReadOffset);
            if (at >= 0 && at < link->ReadOffset + take) {
                take = at + 1 - link->ReadOffset;
                reason |= rsTermChar;
            }
        }
        const QByteArray data = front.mid(link->ReadOffset, take);
        link->ReadOffset += take;
        if (link->ReadOffset == front.size()) {
            link->OutputBytes -= front.size();
            link->Output.pop_front();
            link->ReadOffset = 0;
            reason |= rsEnd;
        }
        if (take == request)
            reason |= rsRequestCount;
        return Finish(pending, TXdrWriter().Signed(erNone).Signed(reason).Opaque(data).Bytes());
    }

    case cpDeviceReadStb:
    case cpDeviceTrigger:
    case cpDeviceClear:
    case cpDeviceRemote:
    case cpDeviceLocal: {
        const quint32 id = arguments.Unsigned();
        const quint32 flags = arguments.Unsigned();
        const quint32 lockTimeout = arguments.Unsigned();
        arguments.Unsigned(); // io_timeout: none of these waits for the generator
        if (!arguments.AtEnd())
            return garbage();
        TLink *link = links_.value(id);
        pending->LinkId = id;
        if (!link)
            return fail(erInvalidLink);
        if (call.Procedure == cpDeviceTrigger)
            return fail(erNotSupported);
        if (lockedOut(link, flags, lockTimeout))
            return;
        if (call.Procedure == cpDeviceReadStb) {
            quint8 status = link->Engine->StatusByte();
            if (!link->Output.empty())
                status |= MessageAvailable;
            return Finish(pending, TXdrWriter().Signed(erNone).Unsigned(status).Bytes());
        }
        if (call.Procedure == cpDeviceClear) {
            link->Input.clear();
            link->Output.clear();
            link->OutputBytes = 0;
            link->ReadOffset = 0;
            // A session held by *OPC? keeps lines that would still run and answer: a new
            // session for the link leaves none of them.
            if (link->Engine->Waiting()) {
                link->Engine->Abandon();
                StartSession(link);
            }
        }
        return Finish(pending, TXdrWriter().Signed(erNone).Bytes());
    }

    case cpDeviceLock: {
        const quint32 id = arguments.Unsigned();
        const quint32 flags = arguments.Unsigned();
        const quint32 lockTimeout = arguments.Unsigned();
        if (!arguments.AtEnd())
            return garbage();
        TLink *link = links_.value(id);
        pending->LinkId = id;
        if (!link)
            return fail(erInvalidLink);
        if (lockedOut(link, flags, lockTimeout))
            return;
        lockHolder_ = id;
        return Finish(pending, TXdrWriter().Signed(erNone).Bytes());
    }

    case cpDeviceUnlock:
    case cpDestroyLink: {
        const quint32 id = arguments.Unsigned();
        if (!arguments.AtEnd())
            return garbage();
        pending->LinkId = id;
        if (!links_.contains(id))
            return fail(erInvalidLink);
        if (call.Procedure == cpDestroyLink) {
            Finish(pending, TXdrWriter().Signed(erNone).Bytes());
            return DestroyLink(id);
        }
        if (lockHolder_ != id)
            return fail(erNoLockHeld);
        lockHolder_ = 0;
        Finish(pending, TXdrWriter().Signed(erNone).Bytes());
        return RetryLockWaiters();
    }

    case cpDeviceEnableSrq:
    case cpDeviceDocmd:
    case cpCreateInterruptChannel:
    case cpDestroyInterruptChannel:
        // No service requests and no bus commands on this instrument.
        return fail(erNotSupported);

    default:
        return Answer(pending, Rpc::Refused(call.Xid, Rpc::asProcUnavail));
    }
}

void TVxi11Server::StartSession(TLink *link) {
    link->Engine =
        std::make_unique<TScpiEngine>(instrument_, [this, link](const QByteArray &reply) {
            // A client that asks and never reads loses the newest replies, not the server's memory.
            if (link->OutputBytes + reply.size() > MaxUnreadOutput)
                return;
            link->Output.push_back(reply);
            link->OutputBytes += reply.size();
            // A read that waits is answered on the next turn of the loop, not from inside the
            // session that is running.
            const quint32 id = link->Id;
            QMetaObject::invokeMethod(
                this, [this, id] { RetryReaders(id); }, Qt::QueuedConnection);
        });
}

void TVxi11Server::Forget(TPending *pending) {
    pending_.removeOne(pending);
    // The timer may be the one whose time-out is being handled.
    pending->Timer->stop();
    pending->Timer->deleteLater();
    delete pending;
}

void TVxi11Server::RetryLockWaiters() {
    // In the order they came: the first that finds the lock free takes it.
    for (TPending *pending : QList<TPending *>(pending_))
        if (pending_.contains(pending) && pending->Waiting == TPending::wtLock)
            Run(pending);
}

void TVxi11Server::RetryReaders(quint32 linkId) {
    for (TPending *pending : QList<TPending *>(pending_))
        if (pending_.contains(pending) && pending->LinkId == linkId &&
            pending->Waiting != TPending::wtNothing)
            Run(pending);
}

void TVxi11Server::DestroyLink(quint32 id) {
    TLink *link = links_.take(id);
    if (!link)
        return;
    link->Engine->Abandon();
    delete link;
    // Calls that waited on the link now find it gone.
    RetryReaders(id);
    if (lockHolder_ == id) {
        lockHolder_ = 0;
        RetryLockWaiters();
    }
}

void TVxi11Server::Drop(TRpcConnection *connection) {
    if (!connections_.removeOne(connection))
        return;
    for (TPending *pending : QList<TPending *>(pending_))
        if (pending->Connection == connection || pending->Connection.isNull())
            Forget(pending);
    // A client that vanishes takes its links with it, and the lock one of them held.
    QList<quint32> gone;
    for (TLink *link : std::as_const(links_))
        if (link->Owner == connection)
            gone.append(link->Id);
    for (quint32 id : gone)
        DestroyLink(id);
    emit ClientCountChanged(ClientCount());
}
