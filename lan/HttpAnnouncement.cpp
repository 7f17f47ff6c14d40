/*
 * Ties the web server and the DNS-SD publisher to one lifecycle. Start clears any earlier run,
 * gives the server an identity that carries only the firmware version, binds the pages, and writes
 * the port it actually got into served_. That same served_ is then published over DNS-SD, so the
 * web services are announced only when the pages really listen. SetServed does nothing until Start
 * has succeeded; after that it passes changes on but keeps the web port. Follow connects an
 * instrument and its link to the server's refresh slots.
 */
#include "lan/HttpAnnouncement.h"

#include "model/Instrument.h"
#include "scpi/ScpiInstrument.h"

THttpAnnouncement::THttpAnnouncement(const TScpiInstrument &instrument, QObject *parent)
    : QObject(parent), instrument_(instrument), http_(instrument) {
    // The publisher's state argument is dropped; the owner only learns that DnssdLine may read
    // differently now.
    connect(&dnssd_, &TDnssdPublisher::StateChanged, this, &THttpAnnouncement::DnssdChanged);
}

bool THttpAnnouncement::Start(const TServedFaces &served, std::optional<quint16> httpPort) {
    // Stopping first means a second Start replaces the old listener, announcement, error and note,
    // and does not pile on top of them.
    Stop();
    TInstrumentIdentity identity;
    identity.FirmwareVersion = instrument_.Version();
    http_.SetIdentity(identity);
    served_ = served;
    // WebPort stays zero unless the listen succeeds, and zero keeps _http._tcp and _lxi._tcp out
    // of the announcement.
    served_.WebPort = 0;
    // With no port given, for example, this is 80. A failure on that default only adds a note,
    // while a failure on a port that was asked for ends Start.
    const quint16 port = httpPort.value_or(THttpServer::DefaultPort);
    if (http_.Listen(served.Address, port)) {
        served_.WebPort = http_.Port();
    } else if (httpPort) {
        error_ = http_.ErrorString();
        // serving_ stays false here, so SetServed ignores every change until a later Start
        // succeeds.
        return false;
    } else {
        // Port 80 is the system's to give: without it the pages wait for a port of the user's.
        httpNote_ = QStringLiteral("web pages: not served, port %1 cannot be had (%2); name "
                                   "another port")
                        .arg(port)
                        .arg(http_.ErrorString());
    }
    http_.SetServed(served_);
    serving_ = true;
    dnssd_.Publish(identity, served_);
    return true;
}

void THttpAnnouncement::SetServed(const TServedFaces &served) {
    if (!serving_)
        return;
    TServedFaces wanted = served;
    // The web port comes from what Start bound, not from the caller. A caller's faces with WebPort
    // 0 therefore cannot withdraw the web services.
    wanted.WebPort = served_.WebPort;
    if (wanted == served_)
        return;
    served_ = wanted;
    http_.SetServed(served_);
    TInstrumentIdentity identity;
    identity.FirmwareVersion = instrument_.Version();
    // The identity is built as in Start, so the publisher sees no change of identity.
    dnssd_.Publish(identity, served_);
}

void THttpAnnouncement::Stop() {
    dnssd_.Withdraw();
    http_.Close();
    serving_ = false;
    error_.clear();
    httpNote_.clear();
}

QString THttpAnnouncement::HttpLine() const {
    if (!httpNote_.isEmpty())
        return httpNote_;
    if (!http_.IsListening())
        return QStringLiteral("web pages: not served");
    return QStringLiteral("web pages on %1 port %2")
        .arg(served_.Address.toString())
        .arg(http_.Port());
}

void THttpAnnouncement::Follow(TInstrument &instrument) {
    connect(&instrument, &TInstrument::Changed, this, &THttpAnnouncement::InstrumentChanged);
    TLink &link = instrument.Link();
    // The generator counts as answering only while the link is connected. The first call sets the
    // pages' state now instead of waiting for a signal.
    const auto showAnswering = [this, &link] {
        SetAnswering(link.IsConnected() && link.Answering());
    };
    connect(&link, &TLink::AnsweringChanged, this, showAnswering);
    connect(&link, &TLink::Changed, this, showAnswering);
    showAnswering();
}
