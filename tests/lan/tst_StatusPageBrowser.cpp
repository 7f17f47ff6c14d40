// The status page in a real browser, Debian's headless Chromium: it shows the panel's frequency,
// and after a change made over SCPI the new one, without a reload.

#include "lan/HttpServer.h"
#include "link/RegisterCache.h"
#include "model/Instrument.h"
#include "model/PanelModel.h"
#include "scpi/InstrumentScpi.h"
#include "scpi/ScpiServer.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/Client.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestStatusPageBrowser : public QObject {
    Q_OBJECT

private slots:
    void pageFollowsScpiChange() {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        QVERIFY2(!chromium.isEmpty(), "chromium is not installed (scripts/setup-deps installs it)");

        QTemporaryDir dir;
        TInstrument session(dir.filePath(QStringLiteral("veltrane.ini")), nullptr, 20);
        TInstrumentScpi instrument(session);
        TScpiServer scpi(instrument);
        QVERIFY(scpi.Listen(QHostAddress(QHostAddress::LocalHost), 0));
        THttpServer http(instrument);
        QObject::connect(&session, &TInstrument::Changed, &http,
                         [&http] { http.InstrumentChanged(); });
        TServedFaces served;
        served.RawPort = scpi.Port();
        http.SetServed(served);
        QVERIFY(http.Listen(QHostAddress(QHostAddress::LocalHost), 0));

        // Once the open page first asks for the state, a SCPI client changes the frequency.
        TClient client(scpi.Port());
        QVERIFY(client.Connected());
        int reads = 0;
        connect(&http, &THttpServer::Answered, this, [&](const QByteArray &path, int) {
            if (path == "/status.json" && reads++ == 0)
                client.Write("FREQ 2345\n");
        });

        // The page's clock runs on virtual time: seconds of it pass as fast as the page's
        // requests are answered.
        QTemporaryDir profile;
        QProcess browser;
        browser.setProcessChannelMode(QProcess::SeparateChannels);
        QSignalSpy finished(&browser, &QProcess::finished);
        browser.start(chromium,
                      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                       QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                       QStringLiteral("--user-data-dir=") + profile.path(),
                       QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom"),
                       QStringLiteral("http://127.0.0.1:%1/").arg(http.Port())});
        QVERIFY(finished.wait(90000));
        const QByteArray dom = browser.readAllStandardOutput();
        QVERIFY2(reads >= 2, browser.readAllStandardError().right(2000).constData());
        QCOMPARE(session.Model().Parameters[0].Value, 2345);
        QVERIFY2(dom.contains("<td id=\"v-frequency1\">2345 Hz</td>"), dom.constData());
        QVERIFY(dom.contains("<span id=\"live\">live</span>"));
    }
};

VELTRANE_TEST(TestStatusPageBrowser)
#include "tst_StatusPageBrowser.moc"
