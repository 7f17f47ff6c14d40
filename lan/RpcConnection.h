#pragma once

// One client's ONC RPC stream over TCP, on the event loop of the thread that owns it. Calls run
// one after the other in the order they came: a call whose reply waits (for the instrument, for
// a lock) holds the ones after it, which stay with the kernel meanwhile, so a client cannot
// pile up work. A stream that makes no sense (no call where one must be, a record above the
// limit) closes this connection only.

#include "lan/Rpc.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <deque>
#include <functional>

class TRpcConnection : public QObject {
    Q_OBJECT

public:
    // The largest record taken: a megabyte of data and the headers around it.
    static constexpr qsizetype MaxRecord = 1024 * 1024 + 4096;
    // Replies the client has not taken yet, past which its calls wait.
    static constexpr qint64 MaxUnsentReplies = 2 * MaxRecord;

    // Takes the socket over.
    TRpcConnection(QTcpSocket *socket, QObject *parent);

    // Runs each call; it must answer with Reply, at once or later, before the next call runs.
    // Calls that never reach it (RPC version, credentials) are answered here.
    std::function<void(const Rpc::TCall &call)> OnCall;
    // The answer to the call being run: a whole RPC message.
    void Reply(const QByteArray &message);
    bool Busy() const { return busy_; }
    void Close();
    QHostAddress PeerAddress() const { return socket_->peerAddress(); }

signals:
    // The client has gone or was dropped; the connection deletes itself later.
    void Closed();

private:
    void Pump();
    void Gone();

    QTcpSocket *socket_;
    Rpc::TRecordReader reader_{MaxRecord};
    std::deque<QByteArray> records_;
    bool busy_ = false;
    bool pumping_ = false;
    bool closed_ = false;
};
