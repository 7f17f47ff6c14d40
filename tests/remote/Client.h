#pragma once

// A SCPI client of the test's own over a socket on this machine, waiting on the event loop, so a
// server in the same process goes on serving.

#include <QByteArray>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>

inline constexpr int Patience = 10000;

// A client as a test script would be one, on this machine.
class TClient {
public:
    explicit TClient(quint16 port) {
        socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        // The kernel completes the connection even while the server has not taken it.
        connected_ = socket_.waitForConnected(Patience);
    }
    bool Connected() const { return connected_; }
    QTcpSocket &Socket() { return socket_; }

    void Write(const QByteArray &bytes) { socket_.write(bytes); }
    // The next line of replies, waiting for it on the event loop; empty after the patience.
    QByteArray ReadLine() {
        while (!socket_.canReadLine()) {
            QSignalSpy arrived(&socket_, &QIODevice::readyRead);
            if (!socket_.canReadLine() && !arrived.wait(Patience))
                return {};
        }
        return socket_.readLine().trimmed();
    }
    QByteArray Ask(const QByteArray &line) {
        Write(line + '\n');
        return ReadLine();
    }
    // Whether anything arrived within a short wait.
    bool Silent() {
        QSignalSpy arrived(&socket_, &QIODevice::readyRead);
        return socket_.bytesAvailable() == 0 && !arrived.wait(200);
    }

private:
    QTcpSocket socket_;
    bool connected_ = false;
};
