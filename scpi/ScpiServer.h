#pragma once

// SCPI over a raw TCP socket, as bench instruments serve it (port 5025 by convention): each
// client gets a session of its own (parser state, error queue, status registers) over the one
// instrument. It runs on the event loop of the thread that owns it and never blocks it: a reply
// that waits for the generator (*OPC?) goes out when the instrument reports, and a client that
// sends faster than it reads is held back by not reading from it.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <optional>

class TScpiInstrument;

class TScpiServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 5025;
    // Replies a client has not taken yet, past which its input waits.
    static constexpr qint64 MaxUnsentReplies = 1024 * 1024;

    explicit TScpiServer(TScpiInstrument &instrument, QObject *parent = nullptr);

    // The address a user names to listen on: an IPv4 or IPv6 address, or "localhost"; none
    // for anything else (a host name is not looked up).
    static std::optional<QHostAddress> ListenAddress(const QString &text);
    ~TScpiServer() override;

    // Only this machine unless another address is named. False, with ErrorString(), when the
    // address or port cannot be had; port 0 takes a free one (Port() tells which). Clients
    // of an earlier Listen are dropped.
    bool Listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                quint16 port = DefaultPort);
    // Stops listening and drops every client.
    void Close();
    bool IsListening() const { return server_.isListening(); }
    quint16 Port() const { return server_.serverPort(); }
    QString ErrorString() const { return server_.errorString(); }
    int ClientCount() const { return int(clients_.size()); }

signals:
    // A client came or went; the panel shows "Remote" while the count is above zero.
    void ClientCountChanged(int count);

private:
    class TClient;
    void Accept();
    void Drop(TClient *client);

    TScpiInstrument &instrument_;
    QTcpServer server_;
    QList<TClient *> clients_;
};
