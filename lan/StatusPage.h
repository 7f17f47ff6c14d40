#pragma once

// The instrument's status for a person and for scripts: its identity, how to reach it and the
// generator's settings as the front panel shows them. Plain functions of what they are given,
// so a test reads them without a server.

#include "lan/Identification.h"

#include <QByteArray>
#include <QString>

class TScpiInstrument;

// What the panel shows of the instrument at one moment.
struct TStatusView {
    const TScpiInstrument &Instrument;
    const TInstrumentIdentity &Identity;
    const TServedFaces &Served;
    // The host the reader reached, for the VISA addresses.
    QString Host;
    // Whether the generator answers the link.
    bool Answering = false;
};

// A setting's value as the panel's display shows it, with its unit: "1000000 Hz", "-45.5 °".
QString ParameterText(int index, qint64 value);
QString FunctionName(int function);

// /status.json: every field as text the page shows, and the numbers in the panel's own steps.
QByteArray StatusJson(const TStatusView &view);
// /: the page, filled in as it stands, which keeps itself current from /status.json.
QByteArray StatusPageHtml(const TStatusView &view);
