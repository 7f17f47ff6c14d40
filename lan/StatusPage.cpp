/*
 * Renders the instrument's state for the web face as an HTML page and as the JSON that page polls.
 * Rows is the single list of settings both use. Each row's key names its table cell (id "v-" plus
 * the key) and its entry under texts in the JSON, which the page's script copies into the cells.
 * ParameterText and FunctionName turn raw values into panel wording. The JSON also carries the raw
 * values, the identity and the VISA addresses.
 */
#include "lan/StatusPage.h"

#include "model/ParameterTable.h"
#include "scpi/ScpiInstrument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <array>

namespace {

// Labels for parameter indexes 0 to ParameterCount-1, in the order Parameter(i) and
// InitialParameters[i] use.
const std::array<QString, ParameterCount> ParameterNames = {
    QStringLiteral("Frequency 1"), QStringLiteral("Frequency 2"), QStringLiteral("Phase 1"),
    QStringLiteral("Phase 2"),     QStringLiteral("Sweep res."),  QStringLiteral("Sweep step"),
    QStringLiteral("Level I"),     QStringLiteral("Level Q"),     QStringLiteral("DC value")};

// The keys scripts read, one per parameter.
const std::array<QString, ParameterCount> ParameterKeys = {
    QStringLiteral("frequency1"), QStringLiteral("frequency2"),      QStringLiteral("phase1"),
    QStringLiteral("phase2"),     QStringLiteral("sweepResolution"), QStringLiteral("sweepStep"),
    QStringLiteral("levelI"),     QStringLiteral("levelQ"),          QStringLiteral("dcValue")};

// Indexed by the instrument's function number; FunctionName keeps lookups in range.
const std::array<QString, FunctionCount> FunctionNames = {
    QStringLiteral("Single frequency"),          QStringLiteral("Phase modulation"),
    QStringLiteral("Frequency modulation"),      QStringLiteral("Frequency modulation with sweep"),
    QStringLiteral("Automatic frequency sweep"), QStringLiteral("Sleep mode")};

// The first symbol found, in this order, gives the unit. A parameter with none of these symbols
// shows a bare number.
QString UnitText(TSymbolSet symbols) {
    if (symbols.Contains(syHz))
        return QStringLiteral("Hz");
    if (symbols.Contains(syGrad))
        return QStringLiteral("°");
    if (symbols.Contains(syMicrosecond))
        return QStringLiteral("µs");
    if (symbols.Contains(sydBm))
        return QStringLiteral("dBm");
    if (symbols.Contains(syPerc))
        return QStringLiteral("%");
    return QString();
}

QString OnOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// oqOff, and any value outside the listed cases, reads as output off.
QString OutputQText(TOutputQ mode) {
    switch (mode) {
    case oqSine:
        return QStringLiteral("Sine");
    case oqDcValue:
        return QStringLiteral("DC value");
    case oqOff:
        break;
    }
    return QStringLiteral("Output off");
}

// Each row of the page: its key, its label and its text.
struct TRow {
    // Serves as the JSON key scripts read and, after "v-", as the id of the table cell the page's
    // script fills.
    QString Key;
    QString Label;
    QString Text;
};

// The order here is the table's order; the JSON's texts object carries the same rows by key.
std::vector<TRow> Rows(const TStatusView &view) {
    const TScpiInstrument &instrument = view.Instrument;
    std::vector<TRow> rows;
    rows.push_back(
        {QStringLiteral("generator"), QStringLiteral("Generator"),
         view.Answering ? QStringLiteral("answers") : QStringLiteral("does not answer")});
    rows.push_back({QStringLiteral("function"), QStringLiteral("Function"),
                    FunctionName(instrument.Function())});
    for (int i = 0; i < ParameterCount; ++i)
        rows.push_back(
            {ParameterKeys[i], ParameterNames[i], ParameterText(i, instrument.Parameter(i))});
    rows.push_back(
        {QStringLiteral("outputI"), QStringLiteral("Output I"),
         instrument.OutputI() ? QStringLiteral("Cosine") : QStringLiteral("Output off")});
    rows.push_back(
        {QStringLiteral("outputQ"), QStringLiteral("Output Q"), OutputQText(instrument.OutputQ())});
    rows.push_back(
        {QStringLiteral("comparator"), QStringLiteral("Comparator"),
         instrument.Comparator() ? QStringLiteral("Output on") : QStringLiteral("Output off")});
    rows.push_back({QStringLiteral("filter"), QStringLiteral("Inverse sin(x)/x filter"),
                    OnOff(instrument.Filter())});
    rows.push_back({QStringLiteral("backlight"), QStringLiteral("LCD backlight"),
                    OnOff(instrument.Backlight())});
    return rows;
}

// The page's own script: it reads /status.json once a second and puts its texts into the rows,
// as text, never as markup. A page that has lost the instrument says so and goes on asking.
const char *const PageScript = R"(
(function () {
  var live = document.getElementById('live');
  function show(status) {
    var texts = status.texts || {};
    Object.keys(texts).forEach(function (key) {
      var cell = document.getElementById('v-' + key);
      if (cell && cell.textContent !== texts[key]) cell.textContent = texts[key];
    });
    live.textContent = 'live';
  }
  function poll() {
    fetch('/status.json', {cache: 'no-store'})
      .then(function (r) { if (!r.ok) throw r.status; return r.json(); })
      .then(show)
      .catch(function () { live.textContent = 'no answer'; })
      .finally(function () { setTimeout(poll, 1000); });
  }
  poll();
})();
)";

const char *const PageStyle = R"(
body { font-family: sans-serif; margin: 0 auto; padding: 0.8em; max-width: 40em; color: #222; }
h1 { font-size: 1.3em; margin: 0 0 0.2em; }
h2 { font-size: 1.05em; margin: 1.2em 0 0.4em; }
p.identity { margin: 0; color: #555; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.35em 0.4em; border-bottom: 1px solid #ddd; vertical-align: top; }
th { font-weight: normal; color: #555; width: 45%; }
td { font-variant-numeric: tabular-nums; }
code { font-size: 0.95em; word-break: break-all; user-select: all; background: #f3f3f3; padding: 0.1em 0.3em; }
ul.addresses { padding-left: 0; list-style: none; }
ul.addresses li { margin: 0.3em 0; }
#live { color: #070; font-size: 0.85em; }
)";

} // namespace

QString FunctionName(int function) {
    // Out-of-range numbers still get a label: 7 becomes "Function 7".
    if (function < 0 || function >= FunctionCount)
        return QStringLiteral("Function %1").arg(function);
    return FunctionNames[function];
}

QString ParameterText(int index, qint64 value) {
    // An index outside the table gives the bare number, with no unit and no decimal point.
    if (index < 0 || index >= ParameterCount)
        return QString::number(value);
    const TParameterEntry &entry = InitialParameters[index];
    // A lit decimal point leaves one digit after it: the panel counts tenths there.
    QString number;
    if (entry.DecimalPoint != 0) {
        // The sign is written apart from the digits because integer division loses it below ten.
        // -5 has magnitude 5, giving "-0.5" where -5 / 10 alone would show "0.5"; 1234 gives
        // "123.4".
        const qint64 magnitude = value < 0 ? -value : value;
        number = QStringLiteral("%1%2.%3")
                     .arg(value < 0 ? QStringLiteral("-") : QString())
                     .arg(magnitude / 10)
                     .arg(magnitude % 10);
    } else {
        number = QString::number(value);
    }
    const QString unit = UnitText(entry.Symbols);
    // A unit is joined with a space, as in "1000 Hz".
    return unit.isEmpty() ? number : number + u' ' + unit;
}

// texts holds the same wording as the page's table, while values holds raw numbers for scripts.
// Each parameter becomes a double for its JSON number, and outputQ goes in as its enum's integer.
QByteArray StatusJson(const TStatusView &view) {
    const TScpiInstrument &instrument = view.Instrument;
    QJsonObject texts;
    for (const TRow &row : Rows(view))
        texts.insert(row.Key, row.Text);
    QJsonObject values;
    for (int i = 0; i < ParameterCount; ++i)
        values.insert(ParameterKeys[i], double(instrument.Parameter(i)));
    values.insert(QStringLiteral("function"), instrument.Function());
    values.insert(QStringLiteral("outputI"), instrument.OutputI());
    values.insert(QStringLiteral("outputQ"), int(instrument.OutputQ()));
    values.insert(QStringLiteral("comparator"), instrument.Comparator());
    values.insert(QStringLiteral("filter"), instrument.Filter());
    values.insert(QStringLiteral("backlight"), instrument.Backlight());
    values.insert(QStringLiteral("answering"), view.Answering);

    const QJsonObject status{
        {QStringLiteral("manufacturer"), view.Identity.Manufacturer},
        {QStringLiteral("model"), view.Identity.Model},
        {QStringLiteral("serialNumber"), view.Identity.SerialNumber},
        {QStringLiteral("firmwareVersion"), view.Identity.FirmwareVersion},
        {QStringLiteral("addresses"),
         QJsonArray::fromStringList(VisaAddresses(view.Served, view.Host))},
        {QStringLiteral("texts"), texts},
        {QStringLiteral("values"), values},
    };
    // Compact, since the page fetches this every second.
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

QByteArray StatusPageHtml(const TStatusView &view) {
    const TInstrumentIdentity &identity = view.Identity;
    // Escaped once, then placed in both the title element and the heading through the two %1
    // markers.
    const QString title = EscapeMarkup(identity.Manufacturer + u' ' + identity.Model);
    // arg with two strings fills %1 and %2 in one pass, so a percent sign followed by a digit
    // inside the style or the title stays as it is.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                                  "<meta charset=\"utf-8\">\n"
                                  "<meta name=\"viewport\" content=\"width=device-width, "
                                  "initial-scale=1\">\n<title>%1</title>\n<style>%2</style>\n"
                                  "</head>\n<body>\n<h1>%1</h1>\n")
                       .arg(title, QString::fromUtf8(PageStyle));
    html += QStringLiteral("<p class=\"identity\">Serial number %1, version %2. %3</p>\n")
                .arg(EscapeMarkup(identity.SerialNumber), EscapeMarkup(identity.FirmwareVersion),
                     EscapeMarkup(InstrumentDescription()));
    html += QStringLiteral("<h2>Addresses</h2>\n<ul class=\"addresses\">\n");
    // The same addresses as the JSON, each in a code element the style lets the reader select
    // whole.
    for (const QString &address : VisaAddresses(view.Served, view.Host))
        html += QStringLiteral("<li><code>%1</code></li>\n").arg(EscapeMarkup(address));
    html += QStringLiteral("</ul>\n<h2>Settings <span id=\"live\"></span></h2>\n<table>\n");
    for (const TRow &row : Rows(view))
        html += QStringLiteral("<tr><th>%1</th><td id=\"v-%2\">%3</td></tr>\n")
                    .arg(EscapeMarkup(row.Label), row.Key, EscapeMarkup(row.Text));
    // The script is inserted unescaped so that it runs; it carries no value from the instrument.
    html += QStringLiteral("</table>\n<p class=\"identity\">This page only shows the generator; "
                           "nothing can be changed here.</p>\n<script>%1</script>\n"
                           "</body>\n</html>\n")
                .arg(QString::fromUtf8(PageScript));
    return html.toUtf8();
}
