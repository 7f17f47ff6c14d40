// DNS-SD through a real Avahi daemon, read back with avahi-browse, in namespaces of the test's
// own (in-namespace.sh starts the bus and the daemon there; ctest's lan_dnssd runs this class
// through it). Outside them only what needs no daemon runs.

#include "lan/DnssdPublisher.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/Programs.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <map>
#include <memory>

namespace {

constexpr int AvahiPatience = 10000;
const QString Host = QStringLiteral("veltrane-bench");
const QString FirstName = QStringLiteral("Veltrane AD985x on veltrane-bench");

bool InNamespace() {
    return qEnvironmentVariable("VELTRANE_NAMESPACE") == QStringLiteral("1");
}

// One resolved service as avahi-browse -p prints it.
struct TFound {
    quint16 Port = 0;
    QStringList Txt;
};

// avahi-browse -p writes "\032" for a space and "\046" and the like in names.
QString Unescape(const QString &text) {
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1].isDigit()) {
            plain += QChar(text.mid(i + 1, 3).toInt());
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// Every service the daemon knows, resolved: "name|type" to port and TXT strings.
std::map<QString, TFound> Browse() {
    const TRun run = RunProgram(QStringLiteral("avahi-browse"),
                                {QStringLiteral("-aprt"), QStringLiteral("--no-db-lookup")});
    std::map<QString, TFound> found;
    for (const QByteArray &line : run.Output.split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(u';');
        if (fields.size() < 10 || fields[0] != QStringLiteral("="))
            continue;
        TFound service;
        service.Port = quint16(fields[8].toUInt());
        // The TXT strings stand quoted, one after the other.
        for (const QString &part : fields.mid(9).join(u';').split(QStringLiteral("\" \"")))
            service.Txt << QString(part).remove(u'"');
        found[Unescape(fields[3]) + u'|' + fields[4]] = service;
    }
    return found;
}

TServedFaces Served() {
    TServedFaces served;
    served.RawPort = 5025;
    served.Vxi11 = true;
    served.WebPort = 8080;
    served.Address = QHostAddress(QStringLiteral("192.0.2.1"));
    return served;
}

TInstrumentIdentity Identity() {
    TInstrumentIdentity identity;
    identity.FirmwareVersion = QStringLiteral("1.2.3.4");
    return identity;
}

bool WaitForState(TDnssdPublisher &publisher, TDnssdPublisher::TState state) {
    QSignalSpy changed(&publisher, &TDnssdPublisher::StateChanged);
    while (publisher.State() != state)
        if (!changed.wait(AvahiPatience))
            return false;
    return true;
}

} // namespace

class TestDnssd : public QObject {
    Q_OBJECT

private slots:
    // This computer only: nothing to announce, and the daemon is not asked.
    void loopbackIsNotAnnounced() {
        TDnssdPublisher publisher;
        TServedFaces served = Served();
        served.Address = QHostAddress(QHostAddress::LocalHost);
        publisher.Publish(Identity(), served);
        QCOMPARE(publisher.State(), TDnssdPublisher::dsLocalOnly);
        QVERIFY(publisher.StateText().contains(QStringLiteral("this computer only")));
    }

    void eachServiceWithItsPortAndIdentity() {
        if (!InNamespace())
            QSKIP("needs the Avahi daemon of in-namespace.sh (ctest -R lan_dnssd)");
        TDnssdPublisher publisher;
        publisher.Publish(Identity(), Served());
        QVERIFY(WaitForState(publisher, TDnssdPublisher::dsPublished));
        QCOMPARE(publisher.ServiceName(), FirstName);
        QCOMPARE(publisher.StateText(),
                 QStringLiteral("DNS-SD: announced as \"%1\"").arg(FirstName));

        const std::map<QString, TFound> found = Browse();
        const QStringList txt = {
            QStringLiteral("txtvers=1"), QStringLiteral("Manufacturer=Veltrane"),
            QStringLiteral("Model=AD985x front panel"), QStringLiteral("SerialNumber=0"),
            QStringLiteral("FirmwareVersion=1.2.3.4")};
        const std::map<QString, quint16> ports = {{QStringLiteral("_scpi-raw._tcp"), 5025},
                                                  {QStringLiteral("_vxi-11._tcp"), 111},
                                                  {QStringLiteral("_http._tcp"), 8080},
                                                  {QStringLiteral("_lxi._tcp"), 8080}};
        for (const auto &[type, port] : ports) {
            const auto service = found.find(FirstName + u'|' + type);
            QVERIFY2(service != found.end(), qPrintable(type));
            QCOMPARE(service->second.Port, port);
            for (const QString &entry : txt)
                QVERIFY2(service->second.Txt.contains(entry), qPrintable(type + u' ' + entry));
        }

        // VXI-11 no longer served: its announcement goes, the others stay.
        TServedFaces served = Served();
        served.Vxi11 = false;
        publisher.Publish(Identity(), served);
        QVERIFY(WaitForState(publisher, TDnssdPublisher::dsPublished));
        QTRY_VERIFY_WITH_TIMEOUT(!Browse().count(FirstName + QStringLiteral("|_vxi-11._tcp")),
                                 AvahiPatience);
        QVERIFY(Browse().count(FirstName + QStringLiteral("|_scpi-raw._tcp")));
    }

    // A second instrument on the same host takes the name Avahi proposes; withdrawing one
    // leaves the other. (Records alike in every byte would not collide.)
    void secondInstrumentGetsItsOwnName() {
        if (!InNamespace())
            QSKIP("needs the Avahi daemon of in-namespace.sh (ctest -R lan_dnssd)");
        auto first = std::make_unique<TDnssdPublisher>();
        first->Publish(Identity(), Served());
        QVERIFY(WaitForState(*first, TDnssdPublisher::dsPublished));
        // Its own ports, as a second panel or server has them.
        TServedFaces served = Served();
        served.RawPort = 5026;
        served.WebPort = 8081;
        TDnssdPublisher second;
        second.Publish(Identity(), served);
        QVERIFY(WaitForState(second, TDnssdPublisher::dsPublished));
        const QString secondName = FirstName + QStringLiteral(" #2");
        QCOMPARE(second.ServiceName(), secondName);
        std::map<QString, TFound> found = Browse();
        QVERIFY(found.count(FirstName + QStringLiteral("|_scpi-raw._tcp")));
        QVERIFY(found.count(secondName + QStringLiteral("|_scpi-raw._tcp")));

        first->Withdraw();
        QCOMPARE(first->State(), TDnssdPublisher::dsOff);
        QTRY_VERIFY_WITH_TIMEOUT(!Browse().count(FirstName + QStringLiteral("|_scpi-raw._tcp")),
                                 AvahiPatience);
        // Gone with its owner too.
        first.reset();
        QVERIFY(Browse().count(secondName + QStringLiteral("|_http._tcp")));
    }

    // Last, since it ends the daemon: without one nothing is announced, at once, and the line
    // says why.
    void withoutDaemon() {
        if (!InNamespace())
            QSKIP("needs the Avahi daemon of in-namespace.sh (ctest -R lan_dnssd)");
        QFile pidFile(QStringLiteral("/run/avahi-daemon/pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t daemon = pid_t(pidFile.readAll().trimmed().toInt());
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(daemon, SIGTERM), 0);
        TDnssdPublisher publisher;
        // The daemon's name leaves the bus as it ends.
        QTRY_VERIFY_WITH_TIMEOUT(
            (publisher.Publish(Identity(), Served()),
             publisher.State() == TDnssdPublisher::dsNoDaemon || (publisher.Withdraw(), false)),
            AvahiPatience);
        QCOMPARE(publisher.StateText(),
                 QStringLiteral("DNS-SD: not announced, no Avahi daemon is running"));
    }
};

VELTRANE_TEST(TestDnssd)
#include "tst_Dnssd.moc"
