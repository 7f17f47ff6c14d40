#pragma once

// Numbers on the socket and in the panel. A client writes a parameter in SI units, with the
// unit suffixes instruments take (case does not matter):
//   frequency  HZ, KHZ, MHZ (mega, as SCPI reads it; MAHZ too), GHZ
//   time       S, MS, US, NS
//   phase      DEG          level  DBM          DC value  PCT
// The panel counts each parameter in steps of its last displayed digit (1 Hz, 0.1 degree,
// 0.1 us, 0.1 dBm, 0.1 %); a value finer than that is rounded to the nearest step, halves away
// from zero. Queries answer in the same SI units.

#include "model/Units.h"
#include "scpi/ScpiMessage.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// The power of ten of the quantity's unit that a suffix stands for; none when the quantity takes
// no such suffix. An empty suffix is the unit itself.
std::optional<int> ScpiSuffixExponent(TQuantity quantity, const QByteArray &suffix);

// The number counted in steps of 10^stepExponent, scaled by 10^suffixExponent first and
// rounded to the nearest step. A value past the 64-bit range saturates, so a range test
// refuses it.
qint64 ScpiSteps(const TScpiNumber &number, int suffixExponent, int stepExponent);

// Steps written in the SI unit: "1000000" for 1 MHz in hertz, "-180.0" for -1800 steps of
// 0.1 degree, "1.0E-6" for 10 steps of 0.1 us in seconds.
QByteArray ScpiFormatSteps(qint64 steps, int stepExponent);
