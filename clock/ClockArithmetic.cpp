/*
 * Turns the clock dialog's crystal, multiplier and bypass entries into the DDS clock, the highest
 * output frequency and whether the PLL would overdrive the chip. It also builds the configuration
 * a flash writes, including the AD9854 tuning words for each power of ten in mHz. CalculateClock
 * serves the dialog's display and ClockConfigFor serves the flash. Both derive the clock through
 * the header's DdsClock.
 */
#include "clock/ClockArithmetic.h"

namespace {

constexpr int ScaleFactorSteps = 49;
constexpr quint64 MilliHertzPerMHz = 1000000000;
// Word 18 carries two fifths of the DDS clock in Hz.
constexpr quint32 MaxOutputHzPerClockMHz = 400000;

} // namespace

TClockResult CalculateClock(qint64 crystal, qint64 multiplier, bool bypassed, int chipLimit) {
    TClockResult result;
    result.PllInUse = PllInUse(crystal, bypassed);
    result.DdsClock = DdsClock(crystal, multiplier, result.PllInUse);
    result.MaxOutput = MaxOutputFrequency(result.DdsClock);
    // Crystal 20 with multiplier 10 gives 200 MHz, which is allowed at the AST limit of 200.
    // Multiplier 11 gives 220 MHz, which is too high.
    result.TooHigh = result.PllInUse && result.DdsClock > chipLimit;
    return result;
}

QString TooHighNote(int chipLimit) {
    return QStringLiteral("The core frequency (PLL x input clock) is too high! It can't exceed ") +
           QString::number(chipLimit) +
           QStringLiteral(" MHz. Please adjust PLL multiplication factor.");
}

// Binary long division: each step shifts in one quotient bit and doubles the remainder. With p = 1
// and k = 4, bits 0 and 1 are clear and bit 2 is set with r reaching 0. Shifted through the
// remaining 46 steps, that bit becomes 2^46, which equals 2^48 / 4.
quint64 CalcScaleFactor(quint64 p, quint64 k) {
    quint64 f = 0;
    quint64 r = p;
    for (int step = 0; step < ScaleFactorSteps; ++step) {
        f <<= 1;
        if (r >= k) {
            r -= k;
            f |= 1;
        }
        r <<= 1;
    }
    return f;
}

TScaleFactors ScaleFactors(qint64 ddsClockMHz) {
    // The clock in mHz: 300 MHz gives k = 3e11.
    const quint64 k = quint64(ddsClockMHz) * MilliHertzPerMHz;
    TScaleFactors factors{};
    quint64 p = 1;
    // p runs 1, 10, ... 10^10 mHz, one value per factor, with the last being 10 MHz.
    for (quint64 &factor : factors) {
        factor = CalcScaleFactor(p, k);
        p *= 10;
    }
    return factors;
}

TClockConfig ClockConfigFor(const TClockSettings &settings) {
    const qint64 clock = DdsClock(settings.Crystal, settings.Multiplier, settings.PllInUse);
    TClockConfig config;
    config.ChipVariant = settings.AD9854ASQ ? ChipAD9854ASQ : ChipAD9854AST;
    config.Crystal = quint16(settings.Crystal);
    config.PllControl = PllControlByte(settings.Multiplier, settings.PllInUse, int(clock));
    // In Hz: a 300 MHz clock gives 120,000,000 Hz.
    config.MaxOutput = quint32(clock) * MaxOutputHzPerClockMHz;
    config.Second = 0;
    config.Factors = ScaleFactors(clock);
    return config;
}
