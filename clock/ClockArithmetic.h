#pragma once

#include "link/ClockTransfer.h"

#include <QString>
#include <QtGlobal>

// How the generator's DDS clock is made from the crystal, and what follows from it: all in whole
// MHz, as the clock dialog shows and flashes it.

// The highest DDS clock each AD9854 variant takes.
constexpr int AD9854ASQLimit = 300;
constexpr int AD9854ASTLimit = 200;
// Above this crystal frequency the chip's PLL cannot lock: the crystal clocks the chip directly.
constexpr int PllMaxCrystal = 75;

constexpr int ChipLimit(bool ad9854asq) {
    return ad9854asq ? AD9854ASQLimit : AD9854ASTLimit;
}

constexpr bool PllInUse(qint64 crystal, bool bypassed) {
    return crystal <= PllMaxCrystal && !bypassed;
}

constexpr qint64 DdsClock(qint64 crystal, qint64 multiplier, bool pllInUse) {
    return pllInUse ? crystal * multiplier : crystal;
}

// The highest output frequency the chip makes cleanly: two fifths of its clock, truncated.
constexpr qint64 MaxOutputFrequency(qint64 ddsClock) {
    return ddsClock * 2 / 5;
}

// What the dialog shows for the entries as they stand.
struct TClockResult {
    bool PllInUse = false;
    qint64 DdsClock = 0;
    qint64 MaxOutput = 0;
    // The PLL would drive the chip above its limit; a clock equal to the limit is fine. Without
    // the PLL the crystal entry's own maximum stands for the limit.
    bool TooHigh = false;
};

TClockResult CalculateClock(qint64 crystal, qint64 multiplier, bool bypassed, int chipLimit);

// The note that refuses a PLL setting above the chip's limit.
QString TooHighNote(int chipLimit);

// The first 49 bits of the binary expansion of p / k, the first weighing 1: floor(2^48 p / k)
// while p < 2k, and 2^49 - 1 when p equals 2k. With k the DDS clock in mHz and p = 10^n this is
// the AD9854's tuning word for 10^n mHz. k is positive and p at most 2k, as every clock of the
// dialog (5 MHz and up) gives.
quint64 CalcScaleFactor(quint64 p, quint64 k);

// F0..F10, the tuning words for 1 mHz, 10 mHz, ... 10 MHz at a DDS clock in MHz.
TScaleFactors ScaleFactors(qint64 ddsClockMHz);

// The entries of the clock dialog as the flash takes them.
struct TClockSettings {
    bool AD9854ASQ = true;
    int Crystal = 0;
    int Multiplier = 0;
    bool PllInUse = false;
};

// The configuration a flash writes for these settings; word 19 is always 0.
TClockConfig ClockConfigFor(const TClockSettings &settings);
