// What the pages say, without a server: the panel's texts, the VISA addresses, and text from
// outside (a host name, a version) that can never become markup.

#include "lan/Identification.h"
#include "lan/StatusPage.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/FakeInstrument.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// xmllint from Debian, which nobody here wrote: 0 for a well-formed document.
int XmlLint(const QByteArray &document, const QStringList &options = {}) {
    QProcess lint;
    lint.start(QStringLiteral("xmllint"),
               options + QStringList{QStringLiteral("--noout"), QStringLiteral("-")});
    if (!lint.waitForStarted(10000))
        return -1;
    // Closing the write side gives xmllint the end of its standard input ("-"). Without it xmllint
    // keeps waiting and the call ends in -2 after 30 seconds.
    lint.write(document);
    lint.closeWriteChannel();
    if (!lint.waitForFinished(30000))
        return -2;
    // Returns xmllint's exit status, 0 for a well-formed document. A program that never starts
    // gives -1 and one that runs too long gives -2, so a failure to run never reads as a pass.
    return lint.exitCode();
}

// Holds each character that markup treats specially: angle brackets, apostrophe, ampersand and
// double quote. It is wrapped in a script tag, so the escaping of every one of them is checked.
const QString Hostile = QStringLiteral("<script>alert('x')</script>&\"");

} // namespace

class TestStatusPage : public QObject {
    Q_OBJECT

private slots:
    void parameterText_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("frequency") << 0 << qint64(1500000) << QStringLiteral("1500000 Hz");
        // Values arrive in tenths, so -455 gives -45.5. The next row, -5, must give -0.5, keeping
        // the sign that a whole part of 0 alone would lose.
        QTest::newRow("phase tenths") << 2 << qint64(-455) << QStringLiteral("-45.5 °");
        QTest::newRow("phase below one degree") << 3 << qint64(-5) << QStringLiteral("-0.5 °");
        // Tenths again: 25 gives 2.5 µs, -699 gives -69.9 dBm and 1000 gives 100.0 %.
        QTest::newRow("sweep resolution") << 4 << qint64(25) << QStringLiteral("2.5 µs");
        QTest::newRow("level") << 6 << qint64(-699) << QStringLiteral("-69.9 dBm");
        QTest::newRow("dc value") << 8 << qint64(1000) << QStringLiteral("100.0 %");
    }
    void parameterText() {
        QFETCH(int, index);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(ParameterText(index, value), text);
    }

    void visaAddresses_data() {
        QTest::addColumn<bool>("vxi11");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("raw socket only")
            << false << QStringLiteral("192.0.2.7")
            << QStringList{QStringLiteral("TCPIP::192.0.2.7::5025::SOCKET")};
        // With VXI-11 on, the INSTR address comes first. The SOCKET address after it carries
        // RawPort, 5025.
        QTest::newRow("with VXI-11")
            << true << QStringLiteral("bench.local")
            << QStringList{QStringLiteral("TCPIP::bench.local::INSTR"),
                           QStringLiteral("TCPIP::bench.local::5025::SOCKET")};
        // An IPv6 host goes in square brackets, so its colons are not read as the separators of
        // the address itself.
        QTest::newRow("IPv6 in brackets")
            << false << QStringLiteral("::1")
            << QStringList{QStringLiteral("TCPIP::[::1]::5025::SOCKET")};
    }
    void visaAddresses() {
        QFETCH(bool, vxi11);
        QFETCH(QString, host);
        QFETCH(QStringList, addresses);
        TServedFaces served;
        served.RawPort = 5025;
        served.Vxi11 = vxi11;
        QCOMPARE(VisaAddresses(served, host), addresses);
    }

    // The document is well formed for xmllint, in the namespace identification documents use,
    // whatever the names it carries hold.
    void identificationIsWellFormed() {
        TInstrumentIdentity identity;
        // U+0001 may not appear in an XML 1.0 document, not even as a character reference. A
        // passing xmllint therefore shows it is not carried through as it is.
        identity.FirmwareVersion = Hostile + QChar(0x01);
        TServedFaces served;
        served.RawPort = 5025;
        served.Vxi11 = true;
        served.WebPort = 80;
        const QByteArray document = IdentificationDocument(identity, served, Hostile);
        QCOMPARE(XmlLint(document), 0);
        QVERIFY(!document.contains("<script>"));
        QVERIFY(document.contains(
            "<LXIDevice xmlns=\"http://www.lxistandard.org/InstrumentIdentification/1.0\">"));
        // The firmware version is escaped rather than dropped: its script tag appears as entities
        // inside FirmwareRevision.
        QVERIFY(document.contains("<FirmwareRevision>&lt;script&gt;"));
    }

    // The page a browser gets: well formed as HTML, the values in it, no text from outside
    // turned into markup.
    void pageEscapesWhatItShows() {
        TFakeInstrument instrument;
        instrument.Parameters[0] = 1234567;
        TInstrumentIdentity identity;
        identity.FirmwareVersion = Hostile;
        TServedFaces served;
        served.RawPort = 5025;
        const QByteArray page = StatusPageHtml({instrument, identity, served, Hostile, true});
        // --html makes xmllint parse the page as HTML instead of XML.
        QCOMPARE(XmlLint(page, {QStringLiteral("--html")}), 0);
        QVERIFY(page.contains("<td id=\"v-frequency1\">1234567 Hz</td>"));
        // The one script tag found is the page's own. The host name, given as Hostile, appears
        // only escaped inside its SOCKET address, with apostrophes as &#39;.
        QCOMPARE(page.count("<script>"), 1);
        QVERIFY(page.contains("TCPIP::&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;"));
    }

    void jsonCarriesTextsAndValues() {
        TFakeInstrument instrument;
        instrument.CurrentFunction = 4;
        // Function 4 and oqDcValue pick the texts checked below: "Automatic frequency sweep" and
        // "DC value".
        instrument.Q = oqDcValue;
        TInstrumentIdentity identity;
        identity.Model = Hostile;
        TServedFaces served;
        served.RawPort = 5025;
        QJsonParseError error;
        const QJsonObject status =
            QJsonDocument::fromJson(StatusJson({instrument, identity, served, Hostile, false}),
                                    &error)
                .object();
        // JSON needs no markup escaping, so the model comes back character for character once the
        // parse reports no error.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(status[QStringLiteral("model")].toString(), Hostile);
        const QJsonObject texts = status[QStringLiteral("texts")].toObject();
        QCOMPARE(texts[QStringLiteral("function")].toString(),
                 QStringLiteral("Automatic frequency sweep"));
        QCOMPARE(texts[QStringLiteral("outputQ")].toString(), QStringLiteral("DC value"));
        // With the last field of the status false, the generator's text reads "does not answer".
        QCOMPARE(texts[QStringLiteral("generator")].toString(), QStringLiteral("does not answer"));
        // frequency1 is never set here, so 1000000 is the fake instrument's starting value.
        QCOMPARE(status[QStringLiteral("values")].toObject()[QStringLiteral("frequency1")].toInt(),
                 1000000);
    }
};

VELTRANE_TEST(TestStatusPage)
#include "tst_StatusPage.moc"
