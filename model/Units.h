#pragma once

// What the panel's values mean outside the panel: the quantity and unit of each parameter, the
// SI prefixes that scale a unit, and the words that stand for the command values of the function
// and the switches. A remote client and a script write values each in their own way; the units,
// scales and command values they mean are these.

#include "model/ParameterTable.h"

#include <QtGlobal>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

enum class TQuantity : quint8 { Frequency, Time, Phase, Level, Percent };

// The unit a quantity is counted in.
struct TQuantityUnit {
    TQuantity Quantity;
    const char *Symbol; // "Hz", "s", "deg", "dBm", "%"
    bool Prefixes;      // whether SI prefixes scale it: kHz and us, but never a kdBm
};

// In the order of TQuantity.
constexpr std::array<TQuantityUnit, 5> QuantityUnits = {{
    {TQuantity::Frequency, "Hz", true},
    {TQuantity::Time, "s", true},
    {TQuantity::Phase, "deg", false},
    {TQuantity::Level, "dBm", false},
    {TQuantity::Percent, "%", false},
}};

constexpr const TQuantityUnit &UnitOf(TQuantity quantity) {
    return QuantityUnits[std::size_t(quantity)];
}

struct TSiPrefix {
    char Symbol;
    int Exponent; // the prefix scales its unit by 10^Exponent
};

// In ascending order of scale. Case matters: m is milli, M mega.
constexpr std::array<TSiPrefix, 6> SiPrefixes = {
    {{'n', -9}, {'u', -6}, {'m', -3}, {'k', 3}, {'M', 6}, {'G', 9}}};

constexpr std::optional<int> SiPrefixExponent(char symbol) {
    for (const TSiPrefix &prefix : SiPrefixes)
        if (prefix.Symbol == symbol)
            return prefix.Exponent;
    return std::nullopt;
}

// None for 10^0, and for a power of ten no prefix stands for.
constexpr std::optional<char> SiPrefixSymbol(int exponent) {
    for (const TSiPrefix &prefix : SiPrefixes)
        if (prefix.Exponent == exponent)
            return prefix.Symbol;
    return std::nullopt;
}

// How the panel counts a parameter and the unit it shows it in.
struct TParameterUnit {
    TQuantity Quantity;
    // One step of the panel value is 10^StepExponent of the quantity's unit.
    int StepExponent;
    // The unit the panel shows, as a power of ten of the quantity's unit: -6 for us.
    int ShownExponent;

    // The digits of the shown value after its point.
    constexpr int FractionDigits() const { return ShownExponent - StepExponent; }
};

constexpr std::array<TParameterUnit, ParameterCount> ParameterUnits = {{
    {TQuantity::Frequency, 0, 0}, // Frequency 1, 1 Hz
    {TQuantity::Frequency, 0, 0}, // Frequency 2
    {TQuantity::Phase, -1, 0},    // Phase 1, 0.1 deg
    {TQuantity::Phase, -1, 0},    // Phase 2
    {TQuantity::Time, -7, -6},    // Sweep res., 0.1 us
    {TQuantity::Frequency, 0, 0}, // Sweep step
    {TQuantity::Level, -1, 0},    // Level I, 0.1 dBm
    {TQuantity::Level, -1, 0},    // Level Q
    {TQuantity::Percent, -1, 0},  // DC value, 0.1 %
}};

// A command value by name: Word as a script writes it, Mnemonic as a remote client does, its
// short form in capitals ("FMSWeep": FMSW or FMSWEEP).
struct TValueWord {
    const char *Word;
    const char *Mnemonic;
    qint32 Value;
};

// The generator functions, in the order of their numbers.
constexpr std::array<TValueWord, FunctionCount> FunctionWords = {{
    {"single", "SINGle", 0},
    {"pm", "PM", 1},
    {"fm", "FM", 2},
    {"fm-sweep", "FMSWeep", 3},
    {"sweep", "SWEep", 4},
    {"sleep", "SLEep", SleepFunction},
}};

// Output I is on when it gives the cosine.
constexpr std::array<TValueWord, 2> OutputIWords = {{{"cosine", "ON", 1}, {"off", "OFF", 0}}};

constexpr std::array<TValueWord, 3> OutputQWords = {
    {{"sine", "SINE", oqSine}, {"dc", "DC", oqDcValue}, {"off", "OFF", oqOff}}};

// The comparator output, the inverse sin(x)/x filter and the LCD backlight.
constexpr std::array<TValueWord, 2> SwitchWords = {{{"on", "ON", 1}, {"off", "OFF", 0}}};

// The words of a setting index; none for the nine parameters, which are numbers.
constexpr std::span<const TValueWord> SettingWords(int index) {
    switch (index) {
    case siFunction:
        return FunctionWords;
    case siOutputI:
        return OutputIWords;
    case siOutputQ:
        return OutputQWords;
    case siComparator:
    case siFilter:
    case siBacklight:
        return SwitchWords;
    default:
        return {};
    }
}

// The word of a command value; none for a value no word stands for.
constexpr const TValueWord *WordOfValue(std::span<const TValueWord> words, qint32 value) {
    for (const TValueWord &word : words)
        if (word.Value == value)
            return &word;
    return nullptr;
}
