/*
 * Builds the LXI identification XML and the pieces it needs. HostText brackets IPv6 literals for
 * use in URLs and VISA strings. VisaAddresses lists a resource string for each interface that is
 * served. EscapeMarkup escapes text for XML or HTML content and attribute values.
 * IdentificationDocument puts these together into one UTF-8 document.
 */
#include "lan/Identification.h"

namespace {

const QString IdentificationNamespace =
    QStringLiteral("http://www.lxistandard.org/InstrumentIdentification/1.0");

} // namespace

QString InstrumentDescription() {
    return QStringLiteral("Veltrane AD985x DDS signal generator, driven through its front panel");
}

QString HostText(const QString &host) {
    QHostAddress address;
    // "fe80::1" becomes "[fe80::1]". A host name does not parse as an address and is returned
    // unchanged.
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol)
        return u'[' + host + u']';
    return host;
}

QStringList VisaAddresses(const TServedFaces &served, const QString &host) {
    const QString name = HostText(host);
    QStringList addresses;
    if (served.Vxi11)
        addresses << QStringLiteral("TCPIP::%1::INSTR").arg(name);
    if (served.RawPort != 0)
        addresses << QStringLiteral("TCPIP::%1::%2::SOCKET").arg(name).arg(served.RawPort);
    return addresses;
}

QString EscapeMarkup(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        // Both quote kinds are escaped, so the result fits attribute values quoted either way.
        case '\'':
            escaped += QStringLiteral("&#39;");
            break;
        default:
            // Control characters have no place in XML 1.0; a name that carries one loses it.
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                continue;
            escaped += c;
        }
    }
    return escaped;
}

QByteArray IdentificationDocument(const TInstrumentIdentity &identity, const TServedFaces &served,
                                  const QString &host) {
    const auto element = [](const QString &name, const QString &value) {
        // The two-argument arg fills %1 and %2 in one pass, so a "%" inside the value is not
        // substituted again. The element name fills both tags.
        return QStringLiteral("  <%1>%2</%1>\n").arg(name, EscapeMarkup(value));
    };
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<LXIDevice xmlns=\"%1\">\n")
                      .arg(IdentificationNamespace);
    xml += element(QStringLiteral("Manufacturer"), identity.Manufacturer);
    xml += element(QStringLiteral("Model"), identity.Model);
    xml += element(QStringLiteral("SerialNumber"), identity.SerialNumber);
    xml += element(QStringLiteral("FirmwareRevision"), identity.FirmwareVersion);
    xml += element(QStringLiteral("ManufacturerDescription"), InstrumentDescription());
    // The URL is given only when pages are served, using the port that was actually bound.
    if (served.WebPort != 0)
        xml += element(QStringLiteral("IdentificationURL"),
                       QStringLiteral("http://%1:%2/lxi/identification")
                           .arg(HostText(host))
                           .arg(served.WebPort));
    // A plain TCP/IP interface: the instrument claims no conformance it was never tested for.
    xml += QStringLiteral("  <Interface InterfaceType=\"TCPIP\">\n");
    for (const QString &address : VisaAddresses(served, host))
        xml += QStringLiteral("  ") + element(QStringLiteral("InstrumentAddressString"), address);
    xml += QStringLiteral("  </Interface>\n</LXIDevice>\n");
    // The encoding matches the UTF-8 named in the declaration.
    return xml.toUtf8();
}
