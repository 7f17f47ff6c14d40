#pragma once

// The instrument's web face: the identification document at /lxi/identification, a status page
// for a person at /, its data at /status.json, and each change as a server-sent event at
// /events for scripts that would rather hear of it than ask. Read-only: no
// request changes anything. It runs on the event loop of the thread that owns it and never
// blocks it; each connection is bounded in what it may send, how long it may take to send it,
// and how many there may be, so a bad client reaches no further than its own connection.

#include "lan/Identification.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

class TScpiInstrument;

class THttpServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 80;
    // The request line and the headers together; past it the request is refused (414 for a
    // request line that alone is too long, 431 otherwise).
    static constexpr qsizetype MaxRequestBytes = 8 * 1024;
    // Connections at once, the event streams among them.
    static constexpr int MaxConnections = 32;
    static constexpr int MaxEventStreams = 16;
    // A reader that takes so little that this much waits for it is dropped.
    static constexpr qint64 MaxUnsentBytes = 256 * 1024;
    static constexpr int DefaultRequestTimeout = 10000;

    explicit THttpServer(const TScpiInstrument &instrument, QObject *parent = nullptr);
    ~THttpServer() override;

    // False, with ErrorString(), when the address or port cannot be had; port 0 takes a free one.
    bool Listen(const QHostAddress &address, quint16 port = DefaultPort);
    // Stops listening and drops every connection.
    void Close();
    bool IsListening() const { return server_.isListening(); }
    quint16 Port() const { return server_.serverPort(); }
    QString ErrorString() const { return server_.errorString(); }
    int ConnectionCount() const { return int(connections_.size()); }
    int EventStreamCount() const;

    void SetIdentity(const TInstrumentIdentity &identity);
    void SetServed(const TServedFaces &served);
    void SetAnswering(bool answering);
    // How long a client may take to send its whole request.
    void SetRequestTimeout(int milliseconds) { requestTimeout_ = milliseconds; }

public slots:
    // Something the page shows may have changed: the open pages hear of it on the next turn of
    // the event loop, once for any number of changes made in one turn.
    void InstrumentChanged();

signals:
    // A client began or stopped listening for reports.
    void EventStreamsChanged(int count);
    // A request was answered, with this status.
    void Answered(const QByteArray &path, int status);

private:
    class TConnection;
    friend class TConnection;
    void Accept();
    void Drop(TConnection *connection);
    void Report();
    QByteArray Status(const QString &host) const;

    const TScpiInstrument &instrument_;
    TInstrumentIdentity identity_;
    TServedFaces served_;
    bool answering_ = false;
    int requestTimeout_ = DefaultRequestTimeout;
    QTcpServer server_;
    QList<TConnection *> connections_;
    QTimer report_;
};
