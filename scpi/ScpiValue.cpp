#include "scpi/ScpiValue.h"

#include <array>

namespace {

struct TSuffix {
    const char *Name;
    int Exponent;
};

// More digits than this do not fit a 64-bit count.
constexpr int MaxDigits = 18;

qint64 Saturated(bool negative) {
    return negative ? INT64_MIN : INT64_MAX;
}

} // namespace

TScpiParameterUnit ScpiParameterUnit(int parameter) {
    using enum TScpiQuantity;
    static constexpr std::array<TScpiParameterUnit, 9> units = {{
        {Frequency, 0}, // Frequency 1
        {Frequency, 0}, // Frequency 2
        {Phase, -1},    // Phase 1
        {Phase, -1},    // Phase 2
        {Time, -7},     // Sweep res., 0.1 us
        {Frequency, 0}, // Sweep step
        {Level, -1},    // Level I
        {Level, -1},    // Level Q
        {Percent, -1},  // DC value
    }};
    return units[parameter];
}

std::optional<int> ScpiSuffixExponent(TScpiQuantity quantity, const QByteArray &suffix) {
    if (suffix.isEmpty())
        return 0;
    static constexpr std::array<TSuffix, 5> frequency = {
        {{"HZ", 0}, {"KHZ", 3}, {"MHZ", 6}, {"MAHZ", 6}, {"GHZ", 9}}};
    static constexpr std::array<TSuffix, 4> time = {{{"S", 0}, {"MS", -3}, {"US", -6}, {"NS", -9}}};
    static constexpr std::array<TSuffix, 1> phase = {{{"DEG", 0}}};
    static constexpr std::array<TSuffix, 1> level = {{{"DBM", 0}}};
    static constexpr std::array<TSuffix, 1> percent = {{{"PCT", 0}}};
    auto find = [&suffix](const auto &table) -> std::optional<int> {
        for (const TSuffix &entry : table)
            if (suffix == entry.Name)
                return entry.Exponent;
        return std::nullopt;
    };
    switch (quantity) {
    case TScpiQuantity::Frequency:
        return find(frequency);
    case TScpiQuantity::Time:
        return find(time);
    case TScpiQuantity::Phase:
        return find(phase);
    case TScpiQuantity::Level:
        return find(level);
    case TScpiQuantity::Percent:
        return find(percent);
    case TScpiQuantity::Count:
        break;
    }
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
