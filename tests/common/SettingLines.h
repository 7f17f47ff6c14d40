#pragma once

// Every setting of the SCPI command tree, as a client sends it, and what a client script prints
// after it: "1" for *OPC? and each register it changed on veltrane-sim, then a query of them.

#include <QByteArray>
#include <QList>
#include <QPair>

// The bits of a value that travel, as the generator's registers hold them.
inline QByteArray Bits16(qint32 value) {
    return QByteArray::number(quint16(value));
}

inline const QList<QPair<QByteArray, QByteArray>> &EverySettingLine() {
    static const QList<QPair<QByteArray, QByteArray>> lines = {
        {"FREQ 1.5 MHz", "1 P1=1500000"},
        {"FREQ2 2 kHz", "1 P2=2000"},
        {"PHAS -180", "1 P5=" + Bits16(-1800)},
        {"PHAS2 90", "1 P6=900"},
        {"SWE:DWEL 1 ms", "1 P7=10000"},
        {"SWE:STEP 500", "1 P8=500"},
        {"POW -12.5", "1 P3=" + Bits16(-125)},
        {"POW2 -1", "1 P4=" + Bits16(-10)},
        {"DC 50", "1 P18=500"},
        {"FUNC PM", "1 P15=1"},
        {"OUTP ON", "1 P17=1"},
        {"OUTP2:MODE DC", "1 P13=1"},
        {"OUTP3 ON", "1 P10=1"},
        {"FILT ON", "1 P11=1"},
        {"DISP:BACK ON", "1 P16=1"},
        {"FREQ?;POW?;FUNC?;OUTP2:MODE?", "1500000;-12.5;PM;DC"},
    };
    return lines;
}
