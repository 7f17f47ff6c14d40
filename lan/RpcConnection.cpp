#include "lan/RpcConnection.h"

#include <QTimer>

namespace {

constexpr qint64 ReadChunk = 64 * 1024;

} // namespace

TRpcConnection::TRpcConnection(QTcpSocket *socket, QObject *parent)
    : QObject(parent), socket_(socket) {
    socket_->setParent(this);
    // What is not read yet stays with the kernel, which holds the client back.
    socket_->setReadBufferSize(ReadChunk);
    connect(socket_, &QTcpSocket::readyRead, this, &TRpcConnection::Pump);
    connect(socket_, &QTcpSocket::bytesWritten, this, &TRpcConnection::Pump);
    connect(socket_, &QTcpSocket::disconnected, this, &TRpcConnection::Gone);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
        if (socket_->state() != QAbstractSocket::ConnectedState)
            Gone();
    });
    // Bytes that came with the connection are read on the next turn of the loop, once the owner
    // has set OnCall.
    QTimer::singleShot(0, this, &TRpcConnection::Pump);
}

void TRpcConnection::Reply(const QByteArray &message) {
    if (closed_ || !busy_)
        return;
    busy_ = false;
    socket_->write(Rpc::Record(message));
    // Out now rather than on the next turn of the loop: the client waits for nothing else.
    socket_->flush();
    // Not from inside the call that answers: the next call runs on the next turn of the loop.
    QTimer::singleShot(0, this, &TRpcConnection::Pump);
}

void TRpcConnection::Close() {
    if (closed_)
        return;
    socket_->abort();
    Gone();
}

void TRpcConnection::Pump() {
    if (pumping_)
        return;
    pumping_ = true;
    while (!closed_ && !busy_ && socket_->bytesToWrite() < MaxUnsentReplies) {
        if (records_.empty()) {
            if (socket_->bytesAvailable() <= 0)
                break;
            for (QByteArray &record : reader_.Take(socket_->read(ReadChunk)))
                records_.push_back(std::move(record));
            if (reader_.Failed()) {
                Close();
                break;
            }
            continue;
        }
        const QByteArray record = std::move(records_.front());
        records_.pop_front();
        Rpc::TReceived received = Rpc::ReadCall(record);
        if (std::holds_alternative<Rpc::TNoCall>(received)) {
            Close();
            break;
        }
        busy_ = true;
        if (const QByteArray *reply = std::get_if<QByteArray>(&received)) {
            Reply(*reply);
            continue;
        }
        if (OnCall)
            OnCall(std::get<Rpc::TCall>(received));
        else
            Reply(Rpc::Refused(std::get<Rpc::TCall>(received).Xid, Rpc::asProgUnavail));
    }
    pumping_ = false;
}

void TRpcConnection::Gone() {
    if (closed_)
        return;
    closed_ = true;
    records_.clear();
    emit Closed();
    deleteLater();
}
