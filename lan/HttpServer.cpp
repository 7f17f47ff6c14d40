/*
 * Serves a small read-only HTTP/1.1 site from the event loop. THttpServer accepts sockets and
 * wraps each one in a TConnection, which reads the request up to the blank line and answers one of
 * four paths. It then half-closes and lingers, or, for /events, stays open as a server-sent event
 * stream. Changes to identity, served faces or answering are gathered by a zero-interval
 * single-shot timer into one Report, which sends a fresh status to every stream. A connection
 * leaves connections_ through Drop when its socket disconnects, and is deleted later as a child of
 * the server.
 */
#include "lan/HttpServer.h"

#include "lan/StatusPage.h"

#include <QCryptographicHash>
#include <QTcpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
// On Windows the same half-close is spelled SD_SEND.
#define SHUT_WR SD_SEND
#else
#include <sys/socket.h>
#endif

namespace {

struct TResponse {
    int Status = 200;
    QByteArray Type;
    QByteArray Body;
    QByteArray ExtraHeaders;
};

QByteArray Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    }
    return "Error";
}

// Failure(404), for example, gives a plain-text body of "404 Not Found" and a newline.
TResponse Failure(int status, const QByteArray &extraHeaders = {}) {
    return {status, "text/plain; charset=utf-8",
            QByteArray::number(status) + ' ' + Reason(status) + '\n', extraHeaders};
}

// The page runs its own script and nothing else: the policy names the script by its hash.
QByteArray PagePolicy(const QByteArray &page) {
    // Adding 8 skips the opening tag, so the hash covers exactly the script text that the browser
    // hashes when it checks the policy.
    const qsizetype start = page.indexOf("<script>") + 8;
    const qsizetype end = page.indexOf("</script>", start);
    const QByteArray script = page.mid(start, end - start);
    const QByteArray hash = QCryptographicHash::hash(script, QCryptographicHash::Sha256).toBase64();
    return "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
           "connect-src 'self'; script-src 'sha256-" +
           hash + "'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n";
}

QByteArray Head(int status, const QByteArray &type, qsizetype length, const QByteArray &extra) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    head += "Content-Type: " + type + "\r\n";
    // Event streams pass -1: their length is unknown, so they send no Content-Length and end when
    // the connection closes.
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // Every response closes its connection, so each connection carries exactly one request.
    head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
            "Connection: close\r\n";
    head += extra;
    return head + "\r\n";
}

} // namespace

// One client: its request read within bounds and its deadline, then one response, or, for
// /events, a stream of reports until it goes.
class THttpServer::TConnection : public QObject {
public:
    TConnection(QTcpSocket *socket, THttpServer *server)
        : QObject(server), socket_(socket), server_(server) {
        // Reparenting makes the socket die with its connection. The read buffer limit keeps Qt
        // from holding more than one request's worth of input.
        socket_->setParent(this);
        socket_->setReadBufferSize(MaxRequestBytes);
        deadline_.setSingleShot(true);
        // One timer serves two phases. Before the response it bounds how long the request may take
        // and answers 408. After Finish it bounds the linger and then aborts.
        connect(&deadline_, &QTimer::timeout, this, [this] {
            if (closing_)
                socket_->abort();
            else
                Respond(Failure(408), false);
        });
        deadline_.start(server_->requestTimeout_);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { ReadInput(); });
        // Once the last byte of a finished response has been written, the connection starts to
        // linger.
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (closing_ && socket_->bytesToWrite() == 0)
                Linger();
        });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { server_->Drop(this); });
        // Reads once now, so bytes that were buffered before readyRead was connected are not left
        // waiting for another signal.
        ReadInput();
    }

    bool Streaming() const { return streaming_; }
    void Close() { socket_->abort(); }
    // A connection over the limit still answers, with 503, and stays listed until its client
    // disconnects.
    void Refuse() { Respond(Failure(503), false); }

    // A report for an open page; a page that takes nothing for long is let go.
    void SendStatus() { Send(server_->Status(Host())); }
    void Send(const QByteArray &status) {
        if (socket_->bytesToWrite() > MaxUnsentBytes) {
            socket_->abort();
            return;
        }
        // Server-sent event framing: one "data:" line ended by a blank line.
        socket_->write("data: " + status + "\n\n");
    }

private:
    void ReadInput() {
        if (closing_ || streaming_) {
            // Nothing more is asked once answered, nor on a stream: what a client sends there is
            // let go.
            socket_->readAll();
            return;
        }
        // Reads at most one byte past the limit. Overflow can then be detected while request_
        // stays within MaxRequestBytes plus one. For example, with 8000 bytes already held, it
        // reads at most 193.
        request_ += socket_->read(MaxRequestBytes + 1 - request_.size());
        qsizetype end = request_.indexOf("\r\n\r\n");
        // Bare LF line endings are accepted as well as CRLF.
        if (end < 0)
            end = request_.indexOf("\n\n");
        const qsizetype lineEnd = request_.indexOf('\n');
        if (end < 0) {
            if (request_.size() > MaxRequestBytes)
                Respond(Failure(lineEnd < 0 ? 414 : 431), false);
            return;
        }
        deadline_.stop();
        // Only the request line is used and the headers are ignored; trimmed removes a trailing
        // CR.
        Answer(request_.left(lineEnd).trimmed());
    }

    void Answer(const QByteArray &line) {
        const QList<QByteArray> parts = line.split(' ');
        // "GET /status.json HTTP/1.1" splits into three parts. An absolute URI or a doubled space
        // gives 400.
        if (parts.size() != 3 || !parts[1].startsWith('/'))
            return Respond(Failure(400), false);
        const QByteArray &method = parts[0];
        if (!parts[2].startsWith("HTTP/1."))
            return Respond(Failure(505), false);
        const bool head = method == "HEAD";
        if (method != "GET" && !head)
            return Respond(Failure(405, "Allow: GET, HEAD\r\n"), false);
        QByteArray path = parts[1];
        const qsizetype query = path.indexOf('?');
        // The query is dropped: "/status.json?x=1" serves /status.json.
        if (query >= 0)
            path.truncate(query);

        const QString host = Host();
        TResponse response;
        if (path == "/" || path == "/index.html") {
            const TStatusView view{server_->instrument_, server_->identity_, server_->served_, host,
                                   server_->answering_};
            response.Body = StatusPageHtml(view);
            response.Type = "text/html; charset=utf-8";
            // The hash is computed from the page as it is built, so the policy always matches
            // whatever script StatusPageHtml emits.
            response.ExtraHeaders = PagePolicy(response.Body);
        } else if (path == "/lxi/identification") {
            response.Body = IdentificationDocument(server_->identity_, server_->served_, host);
            response.Type = "text/xml; charset=utf-8";
        } else if (path == "/status.json") {
            response.Body = server_->Status(host);
            response.Type = "application/json";
        } else if (path == "/events") {
            return Stream(head);
        } else {
            response = Failure(404);
        }
        Respond(response, head);
        // Emitted after the response is queued; /events returns earlier and emits no Answered.
        emit server_->Answered(path, response.Status);
    }

    void Stream(bool head) {
        // This connection is not yet counted as streaming, so at most MaxEventStreams streams are
        // open at once.
        if (server_->EventStreamCount() >= MaxEventStreams)
            return Respond(Failure(503), head);
        socket_->write(Head(200, "text/event-stream", -1, {}));
        if (head) {
            // HEAD gets the stream headers and nothing more.
            Finish();
            return;
        }
        streaming_ = true;
        // A page that lost its stream asks again after this long.
        socket_->write("retry: 2000\n\n");
        SendStatus();
        // The count now includes this connection, because streaming_ is already set.
        emit server_->EventStreamsChanged(server_->EventStreamCount());
    }

    void Respond(const TResponse &response, bool head) {
        deadline_.stop();
        socket_->write(
            Head(response.Status, response.Type, response.Body.size(), response.ExtraHeaders));
        if (!head)
            socket_->write(response.Body);
        Finish();
    }

    void Finish() {
        closing_ = true;
        // If bytes are still queued, the bytesWritten handler calls Linger once they drain.
        if (socket_->bytesToWrite() == 0)
            Linger();
    }

    // The response is out: the sending side closes, and what the client still sends is read and
    // dropped until it closes too, for a little while. Closing at once with its input unread
    // would reset the connection, and a client still sending could lose the response.
    void Linger() {
        // Linger can be reached from both Finish and bytesWritten, and must run only once.
        if (lingering_)
            return;
        lingering_ = true;
        ::shutdown(socket_->socketDescriptor(), SHUT_WR);
        // Input already received is dropped here; later input is dropped by ReadInput, because
        // closing_ is set.
        socket_->readAll();
        // With closing_ set, the timeout aborts the socket if the client has not closed within
        // LingerTime.
        deadline_.start(LingerTime);
    }

    static constexpr int LingerTime = 2000;

    // The host the client reached, as its addresses name it.
    QString Host() const {
        if (!server_->served_.HostName.isEmpty())
            return server_->served_.HostName;
        QHostAddress local = socket_->localAddress();
        bool mapped = false;
        const quint32 v4 = local.toIPv4Address(&mapped);
        if (mapped)
            local = QHostAddress(v4);
        return local.toString();
    }

    QTcpSocket *socket_;
    THttpServer *server_;
    QTimer deadline_;
    QByteArray request_;
    bool closing_ = false;
    bool lingering_ = false;
    bool streaming_ = false;
};

THttpServer::THttpServer(const TScpiInstrument &instrument, QObject *parent)
    : QObject(parent), instrument_(instrument) {
    connect(&server_, &QTcpServer::newConnection, this, &THttpServer::Accept);
    report_.setSingleShot(true);
    // Interval zero fires on the next turn of the event loop, after every change made in the
    // current turn.
    report_.setInterval(0);
    connect(&report_, &QTimer::timeout, this, &THttpServer::Report);
}

THttpServer::~THttpServer() {
    Close();
}

bool THttpServer::Listen(const QHostAddress &address, quint16 port) {
    Close();
    return server_.listen(address, port);
}

void THttpServer::Close() {
    server_.close();
    // Iterates over a copy, because closing a connection can lead to Drop changing connections_.
    for (TConnection *connection : QList<TConnection *>(connections_))
        connection->Close();
}

int THttpServer::EventStreamCount() const {
    return int(std::count_if(connections_.begin(), connections_.end(),
                             [](const TConnection *c) { return c->Streaming(); }));
}

void THttpServer::SetIdentity(const TInstrumentIdentity &identity) {
    identity_ = identity;
    InstrumentChanged();
}

void THttpServer::SetServed(const TServedFaces &served) {
    if (served == served_)
        return;
    served_ = served;
    InstrumentChanged();
}

void THttpServer::SetAnswering(bool answering) {
    if (answering == answering_)
        return;
    answering_ = answering;
    InstrumentChanged();
}

void THttpServer::InstrumentChanged() {
    // A timer that is already running means this change joins the pending report.
    if (!report_.isActive())
        report_.start();
}

void THttpServer::Accept() {
    // Drains every pending socket, because one newConnection signal can stand for several.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        auto *connection = new TConnection(socket, this);
        connections_.append(connection);
        // The connection is listed before it is checked, so with 32 already open, the 33rd is
        // answered 503 and later removed by Drop.
        if (connections_.size() > MaxConnections)
            connection->Refuse();
    }
}

void THttpServer::Drop(TConnection *connection) {
    // Read before removal, so the signal fires only when a stream has ended.
    const bool streaming = connection->Streaming();
    connections_.removeOne(connection);
    // Not at once: the connection may be inside its own handler.
    connection->deleteLater();
    if (streaming)
        emit EventStreamsChanged(EventStreamCount());
}

void THttpServer::Report() {
    // Iterates over a copy, because Send may abort a slow reader.
    for (TConnection *connection : QList<TConnection *>(connections_))
        if (connection->Streaming())
            connection->SendStatus();
}

QByteArray THttpServer::Status(const QString &host) const {
    const TStatusView view{instrument_, identity_, served_, host, answering_};
    return StatusJson(view);
}
