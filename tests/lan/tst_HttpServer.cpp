// The web face over an instrument of the test's own: what each request gets, the bounds a bad
// client meets, the reports an open page hears, and that nothing over HTTP changes the
// instrument. Clients nobody here wrote (curl, xmllint, PyVISA) read what a user would read.

#include "lan/HttpServer.h"
#include "link/RegisterCache.h"
#include "model/Instrument.h"
#include "model/PanelModel.h"
#include "scpi/InstrumentScpi.h"
#include "scpi/ScpiServer.h"
#include "tests/common/TestRegistry.h"
#include "tests/lan/HttpClient.h"
#include "tests/remote/Client.h"
#include "tests/remote/FakeInstrument.h"
#include "tests/remote/Programs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

// Each test function gets a fresh fake instrument and HTTP server, and cleanup checks that HTTP
// left the instrument unchanged.
class TestHttpServer : public QObject {
    Q_OBJECT

    std::unique_ptr<TFakeInstrument> instrument_;
    // Built on instrument_, and reset before it in cleanup.
    std::unique_ptr<THttpServer> server_;

    // A fresh connection per request; the response is read until the server closes it.
    QByteArray Request(const QByteArray &request) {
        THttpClient client(server_->Port());
        return client.Get(request);
    }

private slots:
    // Port 0 lets the system choose a free port. RawPort 5025 is the port the identification
    // document lists.
    void init() {
        instrument_ = std::make_unique<TFakeInstrument>();
        server_ = std::make_unique<THttpServer>(*instrument_);
        TServedFaces served;
        served.RawPort = 5025;
        server_->SetServed(served);
        QVERIFY2(server_->Listen(QHostAddress(QHostAddress::LocalHost), 0),
                 qPrintable(server_->ErrorString()));
    }
    // Runs after every test function, so each request kind is also checked for changing nothing.
    void cleanup() {
        // Nothing a client of the web pages did changed the instrument.
        QCOMPARE(instrument_->Changes(), QStringList());
        // The server goes first, since it was built on the instrument.
        server_.reset();
        instrument_.reset();
    }

    void requests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("body");
        // Host header plus the blank line that ends the request.
        const QByteArray end = " HTTP/1.1\r\nHost: x\r\n\r\n";
        QTest::newRow("page") << "GET /" + end << 200 << QByteArray("text/html") << true;
        QTest::newRow("page with a query")
            << "GET /?x=<b>" + end << 200 << QByteArray("text/html") << true;
        QTest::newRow("identification")
            << "GET /lxi/identification" + end << 200 << QByteArray("text/xml") << true;
        QTest::newRow("json") << "GET /status.json" + end << 200 << QByteArray("application/json")
                              << true;
        QTest::newRow("head has no body")
            << "HEAD /" + end << 200 << QByteArray("text/html") << false;
        // HTTP/1.0 with bare line feeds is still understood.
        QTest::newRow("HTTP/1.0, bare line ends") << QByteArray("GET /status.json HTTP/1.0\n\n")
                                                  << 200 << QByteArray("application/json") << true;
        QTest::newRow("unknown path")
            << "GET /admin" + end << 404 << QByteArray("text/plain") << true;
        // A path leaving the root is answered as unknown, with 404.
        QTest::newRow("path outside")
            << "GET /../etc/passwd" + end << 404 << QByteArray("text/plain") << true;
        QTest::newRow("post") << "POST /" + end << 405 << QByteArray("text/plain") << true;
        QTest::newRow("put") << "PUT /status.json" + end << 405 << QByteArray("text/plain") << true;
        QTest::newRow("delete") << "DELETE /lxi/identification" + end << 405
                                << QByteArray("text/plain") << true;
        // A request line without a version is malformed: 400.
        QTest::newRow("no version")
            << QByteArray("GET /\r\n\r\n") << 400 << QByteArray("text/plain") << true;
        // An absolute URL in place of a path is refused with 400.
        QTest::newRow("not a path")
            << "GET http://x/" + end << 400 << QByteArray("text/plain") << true;
        // A version other than 1.0 or 1.1 gets 505.
        QTest::newRow("other protocol")
            << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505 << QByteArray("text/plain") << true;
    }
    void requests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(bool, body);
        const QByteArray response = Request(request);
        QCOMPARE(StatusOf(response), status);
        QVERIFY2(response.contains("\r\nContent-Type: " + type), response.constData());
        // HEAD has the same headers as GET but an empty body.
        QCOMPARE(!BodyOf(response).isEmpty(), body);
        // Every 405 must list the methods that are allowed.
        if (status == 405)
            QVERIFY(response.contains("\r\nAllow: GET, HEAD\r\n"));
    }

    // A request line or headers past the bound are refused, and the connection ends.
    void oversizedRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // MaxRequestBytes + 10 bytes of path, so the request line alone is too long: 414.
        const QByteArray longPath(THttpServer::MaxRequestBytes + 10, 'a');
        QTest::newRow("request line") << "GET /" + longPath + " HTTP/1.1\r\n" << 414;
        QByteArray headers = "GET / HTTP/1.1\r\n";
        // Each filler line is 10 + 100 + 2 = 112 bytes; lines are added until the request passes
        // the bound: 431.
        while (headers.size() <= THttpServer::MaxRequestBytes)
            headers += "X-Filler: " + QByteArray(100, 'b') + "\r\n";
        QTest::newRow("headers") << headers << 431;
    }
    void oversizedRequests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        THttpClient client(server_->Port());
        const QByteArray response = client.Get(request);
        QCOMPARE(StatusOf(response), status);
        // Get waited for the close, so the connection must already be down.
        QVERIFY(client.Closed());
    }

    // A client that never finishes its request is let go after the time-out; meanwhile the
    // pages and the raw SCPI socket on the same loop answer others, also beside a flood.
    void slowClientIsDropped() {
        // A raw SCPI server on the same instrument and loop, to show it is not starved.
        TScpiServer scpi(*instrument_);
        QVERIFY(scpi.Listen(QHostAddress(QHostAddress::LocalHost), 0));
        // 300 ms, well below HttpPatience, so ReadAll sees the time-out.
        server_->SetRequestTimeout(300);
        THttpClient slow(server_->Port());
        // Headers with no closing blank line, so the request never completes.
        slow.Write("GET / HTTP/1.1\r\nHost: x\r\n");
        THttpClient flood(server_->Port());
        // One header line of 64 KiB with no end, past the request bound.
        flood.Write("GET / HTTP/1.1\r\nX: " + QByteArray(64 * 1024, 'z'));
        // Others are answered while the slow client and the flood are still open.
        QCOMPARE(StatusOf(Request("GET /status.json HTTP/1.1\r\n\r\n")), 200);
        TClient client(scpi.Port());
        QCOMPARE(client.Ask("*IDN?"), QByteArray("Veltrane,AD985x front panel,0,1.2.3.4"));
        // The flood is refused for size (431), not for time.
        QCOMPARE(StatusOf(flood.ReadAll()), 431);
        // The slow client gets 408 once the 300 ms pass, and is closed.
        QCOMPARE(StatusOf(slow.ReadAll()), 408);
        QVERIFY(slow.Closed());
    }

    // Past the bound on connections a client is told to come back; one that leaves makes room.
    void connectionsAreBounded() {
        // Fills every connection slot with clients that send nothing.
        std::vector<std::unique_ptr<THttpClient>> idle;
        for (int i = 0; i < THttpServer::MaxConnections; ++i) {
            idle.push_back(std::make_unique<THttpClient>(server_->Port()));
            QVERIFY(idle.back()->Connected());
        }
        // Connections are accepted on the event loop, so the count is polled until it reaches the
        // bound.
        QTRY_COMPARE_WITH_TIMEOUT(server_->ConnectionCount(), THttpServer::MaxConnections,
                                  HttpPatience);
        // One more client is turned away with 503.
        QCOMPARE(StatusOf(Request("GET / HTTP/1.1\r\n\r\n")), 503);
        // Destroying a client closes its socket and frees a slot.
        idle.pop_back();
        QTRY_COMPARE_WITH_TIMEOUT(server_->ConnectionCount(), THttpServer::MaxConnections - 1,
                                  HttpPatience);
        QCOMPARE(StatusOf(Request("GET / HTTP/1.1\r\n\r\n")), 200);
    }

    // An open page hears the state at once and each change after it, once per turn of the loop.
    void eventsReportChanges() {
        // Stays open while the server pushes events to it.
        THttpClient page(server_->Port());
        QSignalSpy streams(server_.get(), &THttpServer::EventStreamsChanged);
        page.Write("GET /events HTTP/1.1\r\nAccept: text/event-stream\r\n\r\n");
        // The first event carries the current state before any change.
        QVERIFY(page.WaitFor("\"frequency1\":\"1000000 Hz\""));
        QVERIFY(page.Received().contains("Content-Type: text/event-stream"));
        QCOMPARE(server_->EventStreamCount(), 1);
        // Two changes made in the same turn of the loop.
        instrument_->Parameters[0] = 2500;
        server_->InstrumentChanged();
        instrument_->Parameters[1] = 3500;
        server_->InstrumentChanged();
        QVERIFY(page.WaitFor("\"frequency2\":\"3500 Hz\""));
        // Two events in all: the first state, then one carrying both changes.
        QCOMPARE(page.Received().count("data: "), 2);
        // A change of answering state is reported too.
        server_->SetAnswering(true);
        QVERIFY(page.WaitFor("\"generator\":\"answers\""));
        // The server must notice a page that went away and drop its stream.
        page.Socket().abort();
        QTRY_COMPARE_WITH_TIMEOUT(server_->EventStreamCount(), 0, HttpPatience);
    }

    // curl fetches the identification document, xmllint finds it well formed.
    void curlFetchesIdentification() {
        // -f makes curl exit non-zero on an HTTP error status, and -s keeps errors out of the
        // output.
        const TRun curl = RunProgram(
            QStringLiteral("curl"),
            {QStringLiteral("-sf"),
             QStringLiteral("http://127.0.0.1:%1/lxi/identification").arg(server_->Port())});
        QVERIFY2(curl.Exit == 0, curl.Errors.constData());
        QVERIFY(curl.Output.contains("<Manufacturer>Veltrane</Manufacturer>"));
        QVERIFY(curl.Output.contains(
            "<InstrumentAddressString>TCPIP::127.0.0.1::5025::SOCKET</InstrumentAddressString>"));
        // xmllint reads the document from standard input ("-").
        const TRun lint = RunProgram(QStringLiteral("xmllint"),
                                     {QStringLiteral("--noout"), QStringLiteral("-")}, curl.Output);
        QVERIFY2(lint.Exit == 0, lint.Errors.constData());
    }
};

// PyVISA opens the socket address that the identification document lists, and talks to the
// instrument behind it.
class TestIdentifiedAddress : public QObject {
    Q_OBJECT

private slots:
    // Uses a real instrument session over a temporary settings file, so the SCPI answer comes from
    // the real command set.
    void pyvisaOpensListedAddress() {
        QTemporaryDir dir;
        TInstrument session(dir.filePath(QStringLiteral("veltrane.ini")), nullptr, 20);
        TInstrumentScpi instrument(session);
        TScpiServer scpi(instrument);
        QVERIFY(scpi.Listen(QHostAddress(QHostAddress::LocalHost), 0));
        THttpServer http(instrument);
        TServedFaces served;
        // The document must list the port the SCPI server actually got.
        served.RawPort = scpi.Port();
        http.SetServed(served);
        QVERIFY(http.Listen(QHostAddress(QHostAddress::LocalHost), 0));

        // Fetches the document, takes the socket address from it, opens it through PyVISA's Python
        // backend, and prints the address and the first *IDN? field.
        const char *script = R"(
import re, sys, urllib.request, pyvisa
doc = urllib.request.urlopen('http://127.0.0.1:%s/lxi/identification' % sys.argv[1]).read().decode()
address = re.search(r'<InstrumentAddressString>([^<]*::SOCKET)</InstrumentAddressString>', doc).group(1)
inst = pyvisa.ResourceManager('@py').open_resource(address, read_termination='\n',
                                                   write_termination='\n', timeout=5000)
print(address)
print(inst.query('*IDN?').split(',')[0])
inst.close()
)";
        // The web server's port goes in as sys.argv[1].
        const TRun run = RunProgram(Python, {QStringLiteral("-c"), QString::fromUtf8(script),
                                             QString::number(http.Port())});
        QVERIFY2(run.Exit == 0, run.Errors.constData());
        // The listed address must be the SCPI server's, and the instrument behind it must answer
        // as Veltrane.
        QCOMPARE(
            run.Output,
            QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET\nVeltrane\n").arg(scpi.Port()).toUtf8());
    }
};

VELTRANE_TEST(TestHttpServer)
VELTRANE_TEST(TestIdentifiedAddress)
#include "tst_HttpServer.moc"
