#include "scpi/ScpiServer.h"

#include "scpi/ScpiEngine.h"

#include <QTcpSocket>
#include <QTimer>

// One connection: its socket and its session, gone together.
class TScpiServer::TClient : public QObject {
public:
    TClient(QTcpSocket *socket, TScpiInstrument &instrument, TScpiServer *server)
        : QObject(server), socket_(socket),
          engine_(instrument, [this](const QByteArray &reply) { socket_->write(reply); }) {
        socket_->setParent(this);
        // What the session is not ready for stays with the kernel, which holds the client back.
        socket_->setReadBufferSize(TScpiEngine::MaxLineLength);
        // A wait ends from the instrument's report; reading again on the next turn of the loop
        // keeps that report short.
        engine_.Resumed = [this] { QTimer::singleShot(0, this, [this] { ReadInput(); }); };
        connect(socket_, &QTcpSocket::readyRead, this, [this] { ReadInput(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { ReadInput(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this, server] {
            // What arrived before the client left still runs; a half line does not.
            ReadInput();
            engine_.Abandon();
            server->Drop(this);
        });
    }

    void Close() { socket_->abort(); }

private:
    void ReadInput() {
        while (!engine_.Waiting() && socket_->bytesToWrite() < MaxUnsentReplies &&
               socket_->bytesAvailable() > 0)
            engine_.Receive(socket_->read(ReadChunk));
    }

    static constexpr qint64 ReadChunk = 16 * 1024;
    QTcpSocket *socket_;
    TScpiEngine engine_;
};

TScpiServer::TScpiServer(TScpiInstrument &instrument, QObject *parent)
    : QObject(parent), instrument_(instrument) {
    connect(&server_, &QTcpServer::newConnection, this, &TScpiServer::Accept);
}

TScpiServer::~TScpiServer() = default;

std::optional<QHostAddress> TScpiServer::ListenAddress(const QString &text) {
    const QString given = text.trimmed();
    if (given.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (given.isEmpty() || !address.setAddress(given))
        return std::nullopt;
    return address;
}

bool TScpiServer::Listen(const QHostAddress &address, quint16 port) {
    Close();
    return server_.listen(address, port);
}

void TScpiServer::Close() {
    server_.close();
    // Each leaves the list as it goes.
    for (TClient *client : QList<TClient *>(clients_))
        client->Close();
}

void TScpiServer::Accept() {
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        clients_.append(new TClient(socket, instrument_, this));
        emit ClientCountChanged(ClientCount());
    }
}

void TScpiServer::Drop(TClient *client) {
    clients_.removeOne(client);
    // Not at once: the client may be inside its own handler.
    client->deleteLater();
    emit ClientCountChanged(ClientCount());
}
