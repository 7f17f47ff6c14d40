#pragma once

// How VXI-11 clients find the core channel: the portmapper on port 111 names the port of a
// program. Where the system runs rpcbind, the server registers with it (over rpcbind's local
// socket, the only way it takes registrations from a program that is not on a privileged
// port) and takes the registration back at the end. Where none runs and the program may bind
// port 111, it answers the portmapper's calls itself, as an instrument does.

#include "lan/Rpc.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <functional>

namespace Portmap {

constexpr quint32 Program = 100000;
constexpr quint32 Version = 2;
constexpr quint32 RpcbindVersion = 3;
constexpr quint16 Port = 111;
enum TProcedure : quint32 {
    ppNull = 0,
    ppSet = 1,
    ppUnset = 2,
    ppGetPort = 3,
    ppDump = 4,
    ppCallIt = 5,
};
enum TProtocol : quint32 { ptTcp = 6, ptUdp = 17 };

// rpcbind's network id and universal address of a TCP listener ("127.0.0.1.19.137").
QString NetId(const QHostAddress &address);
QString UniversalAddress(const QHostAddress &address, quint16 port);

} // namespace Portmap

// A client of the system's rpcbind on its local socket.
class TRpcbindClient : public QObject {
    Q_OBJECT

public:
    explicit TRpcbindClient(const QString &socketPath, QObject *parent = nullptr);

    // Takes back what an earlier run left (one that crashed), then registers the program's
    // TCP listener; done(true) once rpcbind has taken it, done(false) when no rpcbind answers
    // within a moment or it refuses.
    void Register(quint32 program, quint32 version, const QHostAddress &address, quint16 port,
                  std::function<void(bool ok)> done);
    // Takes the registration back, waiting a moment at most for the local daemon: the program
    // may be about to end.
    void Unregister(quint32 program, quint32 version);

private:
    void Send(quint32 procedure, quint32 program, quint32 version, const QString &netId,
              const QString &address);
    void Received();
    void Fail();

    QString socketPath_;
    QLocalSocket socket_;
    Rpc::TRecordReader reader_{64 * 1024};
    quint32 xid_ = 0;
    int awaited_ = 0;
    std::function<void(bool ok)> done_;
    QMetaObject::Connection connected_;
    // A daemon that takes the connection and never answers is taken as none.
    QTimer patience_;
};

// The portmapper's answers for one program on TCP and UDP port 111: NULL, GETPORT, DUMP and the
// broadcast call discovery uses (CALLIT to the program's NULL procedure). SET and UNSET are
// refused: nothing else registers here.
class TPortmapper : public QObject {
    Q_OBJECT

public:
    explicit TPortmapper(QObject *parent = nullptr);

    // On the listen address; on any address when that is not a loopback one, so that
    // broadcasts arrive. False when port 111 cannot be had.
    bool Listen(const QHostAddress &address, quint32 program, quint32 version, quint16 tcpPort,
                quint16 port = Portmap::Port);
    void Close();
    quint16 Port() const { return tcp_.serverPort(); }

    // The answer to one call; empty where none is given (a broadcast for a program not here).
    QByteArray Answer(const Rpc::TCall &call, bool datagram) const;

private:
    void Accept();
    void ReadDatagrams();

    QTcpServer tcp_;
    QUdpSocket udp_;
    quint32 program_ = 0;
    quint32 version_ = 0;
    quint16 tcpPort_ = 0;
};
