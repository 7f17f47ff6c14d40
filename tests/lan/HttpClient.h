#pragma once

// A raw HTTP client of the test's own on this machine: it sends exactly the bytes a case needs,
// however wrong, and reads what comes back until the server closes, waiting on the event loop so
// a server in the same process goes on serving.

#include <QByteArray>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>

inline constexpr int HttpPatience = 10000;

class THttpClient {
public:
    explicit THttpClient(quint16 port) {
        socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        connected_ = socket_.waitForConnected(HttpPatience);
    }
    bool Connected() const { return connected_; }
    QTcpSocket &Socket() { return socket_; }

    void Write(const QByteArray &bytes) { socket_.write(bytes); }
    // Everything until the server closes; what came before the patience ran out otherwise.
    QByteArray ReadAll() {
        QSignalSpy closed(&socket_, &QTcpSocket::disconnected);
        if (socket_.state() == QAbstractSocket::ConnectedState)
            closed.wait(HttpPatience);
        received_ += socket_.readAll();
        return received_;
    }
    // What arrived until text stands in it.
    bool WaitFor(const QByteArray &text) {
        while (!received_.contains(text)) {
            QSignalSpy arrived(&socket_, &QIODevice::readyRead);
            if (socket_.bytesAvailable() == 0 && !arrived.wait(HttpPatience))
                return false;
            received_ += socket_.readAll();
        }
        return true;
    }
    QByteArray Received() const { return received_; }
    bool Closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }

    // One whole request: its response.
    QByteArray Get(const QByteArray &request) {
        Write(request);
        return ReadAll();
    }

private:
    QTcpSocket socket_;
    QByteArray received_;
    bool connected_ = false;
};

inline int StatusOf(const QByteArray &response) {
    if (!response.startsWith("HTTP/1.1 "))
        return -1;
    return response.mid(9, 3).toInt();
}

inline QByteArray BodyOf(const QByteArray &response) {
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}
