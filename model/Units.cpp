// The unit table checked against the parameter table at compile time: a unit that disagreed with
// what the display shows would make a remote client or a script set ten times the value it wrote.

#include "model/Units.h"

#include "model/PanelModel.h"

#include <string_view>

namespace {

constexpr bool QuantitiesInOrder() {
    for (std::size_t i = 0; i < QuantityUnits.size(); ++i)
        if (QuantityUnits[i].Quantity != TQuantity(i))
            return false;
    return true;
}

constexpr bool PrefixesAscending() {
    for (std::size_t i = 1; i < SiPrefixes.size(); ++i)
        if (SiPrefixes[i - 1].Exponent >= SiPrefixes[i].Exponent)
            return false;
    return true;
}

// The symbol the display lights for a parameter names its quantity and the unit it shows.
constexpr bool ShownAsTheDisplayShows(const TParameterUnit &unit, TSymbolSet symbols) {
    struct TShown {
        TSymbols Symbol;
        TQuantity Quantity;
        int ShownExponent;
    };
    constexpr std::array<TShown, 5> shown = {{{syHz, TQuantity::Frequency, 0},
                                              {syPerc, TQuantity::Percent, 0},
                                              {sydBm, TQuantity::Level, 0},
                                              {syGrad, TQuantity::Phase, 0},
                                              {syMicrosecond, TQuantity::Time, -6}}};
    int lit = 0;
    for (const TShown &entry : shown) {
        if (!symbols.Contains(entry.Symbol))
            continue;
        ++lit;
        if (entry.Quantity != unit.Quantity || entry.ShownExponent != unit.ShownExponent)
            return false;
    }
    return lit == 1;
}

// The digits after the display's point are the digits finer than the shown unit.
constexpr bool FractionAsTheDisplayShows(int parameter) {
    const TParameterEntry &entry = InitialParameters[parameter];
    const int fraction =
        entry.DecimalPoint == 0
            ? 0
            : TPanelModel::DisplayDigits[OnRightDisplay(parameter) ? 1 : 0] - entry.DecimalPoint;
    return ParameterUnits[parameter].FractionDigits() == fraction;
}

constexpr bool ParameterUnitsAsTheDisplayShows() {
    for (int parameter = 0; parameter < ParameterCount; ++parameter) {
        const TParameterUnit &unit = ParameterUnits[parameter];
        if (!ShownAsTheDisplayShows(unit, InitialParameters[parameter].Symbols) ||
            !FractionAsTheDisplayShows(parameter) || unit.FractionDigits() < 0)
            return false;
        // A shown unit other than the quantity's own is a prefixed one.
        if (unit.ShownExponent != 0 &&
            (!UnitOf(unit.Quantity).Prefixes || !SiPrefixSymbol(unit.ShownExponent)))
            return false;
    }
    return true;
}

// Each word stands for one value and each value has one word; the function words are numbered
// as the generator numbers the functions.
constexpr bool WordsDistinct(std::span<const TValueWord> words) {
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (words[i].Value == words[j].Value ||
                std::string_view(words[i].Word) == words[j].Word ||
                std::string_view(words[i].Mnemonic) == words[j].Mnemonic)
                return false;
    return true;
}

constexpr bool FunctionsNumbered() {
    for (int function = 0; function < FunctionCount; ++function)
        if (FunctionWords[function].Value != function)
            return false;
    return true;
}

constexpr bool EverySwitchHasWords() {
    for (int index : {siFunction, siComparator, siFilter, siBacklight, siOutputI, siOutputQ})
        if (SettingWords(index).empty() || !WordsDistinct(SettingWords(index)))
            return false;
    for (int parameter = 0; parameter < ParameterCount; ++parameter)
        if (!SettingWords(parameter).empty())
            return false;
    return true;
}

static_assert(QuantitiesInOrder());
static_assert(PrefixesAscending());
static_assert(ParameterUnitsAsTheDisplayShows());
static_assert(FunctionsNumbered());
static_assert(EverySwitchHasWords());

} // namespace
