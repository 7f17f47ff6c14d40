#pragma once

// VXI-11 over the one instrument, as LAN instruments serve it (VISA's TCPIP::host::INSTR): the
// core channel on a TCP port the portmapper names, the abort channel beside it. Each link is a
// remote client with a session of its own (its own error queue), as a raw socket client is.
// Nothing here blocks the event loop: a read that waits for the generator (*OPC?) or a call
// that waits for another link's lock is answered when the instrument reports, the lock comes
// free or its time-out fires.

#include "lan/Rpc.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <memory>

class TScpiInstrument;
class TRpcConnection;
class TPortmapper;
class TRpcbindClient;

class TVxi11Server : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxLinks = 64;
    // The most a device_write carries; a client splits longer messages.
    static constexpr quint32 MaxReceiveSize = 256 * 1024;
    // Replies of one link not read yet, past which newer ones are dropped.
    static constexpr qsizetype MaxUnreadOutput = 1024 * 1024;

    // How clients find the core channel's port.
    enum TDiscovery {
        diNone,          // not listening
        diPending,       // asking the system's rpcbind
        diRpcbind,       // registered with the system's rpcbind
        diOwnPortmapper, // answering the portmapper's calls on port 111 itself
        diUnavailable,   // no portmapper: only clients told the port find it
    };
    Q_ENUM(TDiscovery)

    explicit TVxi11Server(TScpiInstrument &instrument, QObject *parent = nullptr);
    ~TVxi11Server() override;

    // Where the system's rpcbind takes registrations; a test names a path of its own.
    QString RpcbindSocket = QStringLiteral("/run/rpcbind.sock");
    // Whether to answer the portmapper on port 111 where no rpcbind runs.
    bool OwnPortmapper = true;

    // The core channel on the address and port (0: a free one), the abort channel on a free
    // port of the same address; then the portmapper is told. False, with ErrorString(), when
    // the address or port cannot be had. Links of an earlier Listen are dropped.
    bool Listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                quint16 port = 0);
    // Stops listening, drops every link and takes the registration back.
    void Close();
    bool IsListening() const { return core_.isListening(); }
    quint16 Port() const { return core_.serverPort(); }
    quint16 AbortPort() const { return abort_.serverPort(); }
    QString ErrorString() const { return errorString_; }
    int ClientCount() const { return int(connections_.size()); }
    int LinkCount() const { return int(links_.size()); }
    TDiscovery Discovery() const { return discovery_; }
    // One line for the user when clients cannot find the server by its INSTR address; empty
    // otherwise.
    QString DiscoveryNote() const;

signals:
    // A core channel client came or went.
    void ClientCountChanged(int count);
    void DiscoveryChanged(TDiscovery discovery);

private:
    struct TLink;
    struct TPending;

    void AcceptCore();
    void AcceptAbort();
    void Take(TRpcConnection *connection, const Rpc::TCall &call);
    void AbortCall(TRpcConnection *connection, const Rpc::TCall &call);
    void Run(TPending *pending);
    void Finish(TPending *pending, const QByteArray &results);
    void Answer(TPending *pending, const QByteArray &message);
    void Forget(TPending *pending);
    void StartSession(TLink *link);
    void Drop(TRpcConnection *connection);
    void DestroyLink(quint32 id);
    void RetryLockWaiters();
    void RetryReaders(quint32 linkId);
    void Expire(TPending *pending);
    void SetDiscovery(TDiscovery discovery);
    void Announce();

    TScpiInstrument &instrument_;
    QTcpServer core_;
    QTcpServer abort_;
    QString errorString_;
    QList<TRpcConnection *> connections_;
    QHash<quint32, TLink *> links_;
    quint32 nextLinkId_ = 1;
    quint32 lockHolder_ = 0; // no link holds the lock
    QList<TPending *> pending_;
    TDiscovery discovery_ = diNone;
    std::unique_ptr<TRpcbindClient> rpcbind_;
    std::unique_ptr<TPortmapper> portmapper_;
    bool registered_ = false;
};
