#include "scpi/ScpiValue.h"

#include <array>

namespace {

// A quantity's unit as SCPI writes it, and the SI prefixes a client may put before it.
struct TScpiUnitSpelling {
    const char *Unit;
    const char *Prefixes;
};

// In the order of TQuantity.
constexpr std::array<TScpiUnitSpelling, 5> UnitSpellings = {
    {{"HZ", "kMG"}, {"S", "mun"}, {"DEG", ""}, {"DBM", ""}, {"PCT", ""}}};

constexpr bool SpellingsTakeSiPrefixes() {
    for (std::size_t i = 0; i < UnitSpellings.size(); ++i)
        for (const char *symbol = UnitSpellings[i].Prefixes; *symbol; ++symbol)
            if (!SiPrefixExponent(*symbol) || !QuantityUnits[i].Prefixes)
                return false;
    return true;
}
static_assert(UnitSpellings.size() == QuantityUnits.size() && SpellingsTakeSiPrefixes());

// A client writes prefixes in capitals, which leaves M for milli and MA for mega. Before HZ an
// M is mega all the same, as instruments read it: nobody means millihertz.
bool IsScpiPrefix(const QByteArray &written, char symbol, TQuantity quantity) {
    if (symbol == 'M')
        return written == "MA" || (written == "M" && quantity == TQuantity::Frequency);
    return written == QByteArray(1, symbol).toUpper();
}

// More digits than this do not fit a 64-bit count.
constexpr int MaxDigits = 18;

qint64 Saturated(bool negative) {
    return negative ? INT64_MIN : INT64_MAX;
}

} // namespace

std::optional<int> ScpiSuffixExponent(TQuantity quantity, const QByteArray &suffix) {
    if (suffix.isEmpty())
        return 0;
    const TScpiUnitSpelling &spelling = UnitSpellings[std::size_t(quantity)];
    if (!suffix.endsWith(spelling.Unit))
        return std::nullopt;
    const QByteArray prefix = suffix.chopped(qsizetype(qstrlen(spelling.Unit)));
    if (prefix.isEmpty())
        return 0;
    for (const char *symbol = spelling.Prefixes; *symbol; ++symbol)
        if (IsScpiPrefix(prefix, *symbol, quantity))
            return SiPrefixExponent(*symbol);
    return std::nullopt;
}

qint64 ScpiSteps(const TScpiNumber &number, int suffixExponent, int stepExponent) {
    if (number.Digits.isEmpty())
        return 0;
    // Digits times 10^shift steps; exponents are capped when read, so this cannot overflow.
    const qint64 shift = number.Exponent + suffixExponent - stepExponent;
    const qint64 whole = number.Digits.size() + shift; // digits before the point
    if (whole > MaxDigits)
        return Saturated(number.Negative);
    if (whole < 0)
        return 0;
    qint64 steps = 0;
    for (qint64 i = 0; i < whole; ++i)
        steps = steps * 10 + (i < number.Digits.size() ? number.Digits[i] - '0' : 0);
    // The first digit dropped decides the rounding: a half goes away from zero.
    if (whole < number.Digits.size() && number.Digits[whole] >= '5')
        ++steps;
    return number.Negative ? -steps : steps;
}

QByteArray ScpiFormatSteps(qint64 steps, int stepExponent) {
    if (stepExponent >= 0) {
        QByteArray text = QByteArray::number(steps);
        return steps == 0 ? text : text + QByteArray(stepExponent, '0');
    }
    // One decimal, and an exponent for what is finer than tenths.
    const quint64 magnitude = steps < 0 ? 0 - quint64(steps) : quint64(steps);
    QByteArray text = (steps < 0 ? "-" : "") + QByteArray::number(magnitude / 10) + '.' +
                      QByteArray::number(magnitude % 10);
    if (stepExponent < -1)
        text += "E" + QByteArray::number(stepExponent + 1);
    return text;
}
