#pragma once

// Who the instrument is and where it can be reached, as every network face tells it: the
// identification document, the status page and the DNS-SD announcements say the same thing.

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

// What is served at present: the owner of the faces fills it in and hands it on whenever it
// changes.
struct TServedFaces {
    // The raw SCPI socket.
    quint16 RawPort = 0;
    // VXI-11 links, found through the portmapper on port 111.
    bool Vxi11 = false;
    quint16 Vxi11Port = 111;
    // The web pages; 0 while they are not served.
    quint16 WebPort = 0;
    // The name the instrument goes by on the network; the address the client reached stands in
    // where it is empty.
    QString HostName;
    QHostAddress Address{QHostAddress::LocalHost};

    bool operator==(const TServedFaces &) const = default;
};

// The instrument as *IDN? names it.
struct TInstrumentIdentity {
    QString Manufacturer = QStringLiteral("Veltrane");
    QString Model = QStringLiteral("AD985x front panel");
    QString SerialNumber = QStringLiteral("0");
    // The program's version.
    QString FirmwareVersion;
};

// The text of the instrument's identity in a human's words.
QString InstrumentDescription();

// How VISA names the instrument on host: the VXI-11 address while VXI-11 is served, then the
// raw socket.
QStringList VisaAddresses(const TServedFaces &served, const QString &host);

// A host name or address as it stands in a VISA resource string or a URL: an IPv6 address in
// brackets.
QString HostText(const QString &host);

// The identification document as instruments on a LAN serve it at /lxi/identification.
QByteArray IdentificationDocument(const TInstrumentIdentity &identity, const TServedFaces &served,
                                  const QString &host);

// Text as it may stand in XML or HTML character data and attribute values.
QString EscapeMarkup(const QString &text);
