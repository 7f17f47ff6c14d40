#pragma once

// The panel's settings as plain data: the nine numeric parameters, which parameters each
// function uses, and the command that carries each setting to the generator.

#include "types/Symbols.h"

#include <QtGlobal>
#include <array>
#include <optional>

struct TParameterEntry {
    qint64 Min;
    qint64 Max;
    TSymbolSet Symbols;
    qint64 Value;
    // The edited digit counted from the right, 1 being the last.
    qint32 NeededDigits;
    // The display's point is lit after this digit counted from the left; 0 for none.
    qint32 DecimalPoint;
};

constexpr int ParameterCount = 9;
using TParameterTable = std::array<TParameterEntry, ParameterCount>;

// Parameters 0..5 are shown on the left display, 6..8 on the right one.
constexpr int FirstRightParameter = 6;
constexpr bool OnRightDisplay(int parameter) {
    return parameter >= FirstRightParameter;
}

// Values count the unit of the last displayed digit: hertz, or tenths of a degree, of a
// microsecond, of a dBm or of a percent (ParameterUnits in model/Units.h, for what is written
// outside the panel).
constexpr TParameterTable InitialParameters = {{
    {1, 120000000, {syHz}, 1000000, 4, 0}, // Frequency 1
    {1, 120000000, {syHz}, 2000000, 4, 0}, // Frequency 2
    {-1800, 1800, {syGrad}, 0, 2, 8},      // Phase 1
    {-1800, 1800, {syGrad}, 0, 2, 8},      // Phase 2
    {0, 30000, {syMicrosecond}, 10, 1, 8}, // Sweep res.
    {1, 100000, {syHz}, 1000, 1, 0},       // Sweep step
    {-699, 150, {sydBm}, -600, 2, 4},      // Level I
    {-49, 0, {sydBm}, 0, 2, 4},            // Level Q
    {0, 1000, {syPerc}, 0, 2, 4},          // DC value
}};

// The generator functions, numbered as the generator knows them.
constexpr int FunctionCount = 6;
constexpr int SleepFunction = 5;

// Which of parameters 0..4 each function uses; "Sweep step" (5) follows "Sweep res." (4).
constexpr int FunctionParameterCount = 5;
constexpr std::array<std::array<bool, FunctionParameterCount>, FunctionCount> FunctionEnable = {{
    {true, false, false, false, false}, // Single frequency
    {true, false, true, true, false},   // Phase modulation
    {true, true, false, false, false},  // Frequency modulation
    {true, true, false, false, true},   // Frequency modulation with sweep
    {true, true, false, false, true},   // Automatic frequency sweep
    {false, false, false, false, false} // Sleep mode
}};

// Setting indexes beside the parameters 0..8.
enum TSettingIndex : quint8 {
    siFunction = 10,
    siComparator = 11,
    siFilter = 12,
    siBacklight = 13,
    siOutputI = 14,
    siOutputQ = 15,
};

// The command that carries a setting; none for an index that names no setting.
constexpr std::optional<quint8> SettingCommand(int index) {
    constexpr std::array<int, 16> commands = {1,  2,  5,  6,  7,  8,  3,  4,
                                              18, -1, 15, 10, 11, 16, 17, 13};
    if (index < 0 || index >= int(commands.size()) || commands[index] < 0)
        return std::nullopt;
    return quint8(commands[index]);
}

// The commands of the function and the switches.
constexpr quint8 FunctionCommand = *SettingCommand(siFunction);
constexpr quint8 ComparatorCommand = *SettingCommand(siComparator);
constexpr quint8 FilterCommand = *SettingCommand(siFilter);
constexpr quint8 BacklightCommand = *SettingCommand(siBacklight);
constexpr quint8 OutputICommand = *SettingCommand(siOutputI);
constexpr quint8 OutputQCommand = *SettingCommand(siOutputQ);

// Output Q as command 13 carries it.
enum TOutputQ : quint8 { oqSine = 0, oqDcValue = 1, oqOff = 2 };

// Every range fits the 32 bits a command value carries, so the low half of a panel value is the
// value itself.
constexpr bool RangesFitCommandValues() {
    for (const TParameterEntry &entry : InitialParameters)
        if (entry.Min < INT32_MIN || entry.Max > INT32_MAX || entry.Min > entry.Max ||
            entry.Value < entry.Min || entry.Value > entry.Max)
            return false;
    return true;
}
static_assert(RangesFitCommandValues());
static_assert(SettingCommand(9) == std::nullopt && SettingCommand(16) == std::nullopt);
static_assert(*SettingCommand(siOutputQ) == 13 && *SettingCommand(8) == 18);
