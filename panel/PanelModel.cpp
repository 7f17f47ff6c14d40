/*
 * Holds the front panel's state without any widgets: lit and enabled flags for every button, the
 * two display states, the parameter table, the selected function and the edited parameter. Each
 * selection sets its group's LEDs and then recomputes which parameter buttons are enabled, from
 * the function table and from the output LEDs. ShowParameter and SaveParameter copy a parameter
 * between the table and the display it belongs to. StoreAllSettings writes the state into a
 * RegisterCache as command values, and LoadAllSettings rebuilds the state from one, throwing
 * ERuleViolation on values it cannot map.
 */
#include "panel/PanelModel.h"

#include "link/RegisterCache.h"
#include "platform/RuleViolation.h"

namespace {

using namespace PanelButtons;

// LoadAllSettings reads the cache directly under these command numbers, while storing goes through
// SettingCommand.
constexpr quint8 FunctionCommand = 15;
constexpr quint8 ComparatorCommand = 10;
constexpr quint8 FilterCommand = 11;
constexpr quint8 OutputQCommand = 13;
constexpr quint8 BacklightCommand = 16;
constexpr quint8 OutputICommand = 17;

} // namespace

TPanelModel::TPanelModel() {
    // The design state: "Single frequency", "Frequency 1" edited, every output off, and only
    // the buttons of "Frequency 1" and "Phase 1" enabled among the parameters.
    for (int button : {Function[0], FirstParameter, OutputIOff, OutputQOff, ComparatorOff})
        leds_[button] = true;
    // Every setting button is enabled first, so the loop below only has to disable the listed
    // parameter buttons.
    for (int button : Settings)
        enabled_[button] = true;
    for (int parameter : {1, 3, 4, 5, 6, 7, 8})
        enabled_[ParameterButton(parameter)] = false;
}

void TPanelModel::ShowParameter(int index) {
    const TParameterEntry &entry = Parameters[index];
    // The display is chosen by DisplayOf, so a parameter always lands on its own display.
    TDisplayState &display = displays_[DisplayOf(index)];
    display.Value = entry.Value;
    display.DecimalPoint = entry.DecimalPoint;
    display.NeededDigits = entry.NeededDigits;
    display.Symbols = entry.Symbols;
}

void TPanelModel::SaveParameter(int index) {
    // The inverse of ShowParameter: whatever the parameter's display holds now is copied back into
    // the table.
    TParameterEntry &entry = Parameters[index];
    const TDisplayState &display = displays_[DisplayOf(index)];
    entry.Value = display.Value;
    entry.DecimalPoint = display.DecimalPoint;
    entry.NeededDigits = display.NeededDigits;
    entry.Symbols = display.Symbols;
}

void TPanelModel::StoreSetting(RegisterCache &cache, int index, qint32 value) {
    const std::optional<quint8> command = SettingCommand(index);
    // A setting without a command throws before anything is stored in the cache.
    if (!command)
        throw ERuleViolation(QStringLiteral("Unknown setup parameter"));
    cache.StoreCommandValue(*command, value);
}

void TPanelModel::StoreAllSettings(RegisterCache &cache) const {
    // Parameter values are narrowed to qint32 for the cache; LED flags below are stored as 0 or 1.
    for (int i = 0; i < ParameterCount; ++i)
        StoreSetting(cache, i, qint32(Parameters[i].Value));
    StoreSetting(cache, siFunction, CurrentFunction);
    StoreSetting(cache, siComparator, leds_[ComparatorOn]);
    StoreSetting(cache, siFilter, leds_[Filter]);
    StoreSetting(cache, siBacklight, leds_[Backlight]);
    StoreSetting(cache, siOutputI, leds_[OutputICosine]);
    // Off lit stores 2, DC value lit stores 1, and sine lit, with neither of the others, stores 0.
    StoreSetting(cache, siOutputQ, 2 * leds_[OutputQOff] + leds_[OutputQDcValue]);
}

void TPanelModel::LoadAllSettings(const RegisterCache &cache) {
    // These LEDs are cleared first, because the output Q switch below lights only the chosen
    // button and clears none.
    for (int button : {16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27})
        leds_[button] = false;

    // Only the low byte is kept, so a stored 260 is read as 4 before the range check.
    const int function = quint8(cache.GetCommandValue(FunctionCommand));
    // Only an edited INI file holds another number; it would select no row of FunctionEnable.
    if (function >= FunctionCount)
        throw ERuleViolation(QStringLiteral("Wrong function mode"));
    SelectFunction(function);

    const bool cosine = cache.GetCommandValue(OutputICommand) != 0;
    leds_[OutputICosine] = cosine;
    leds_[OutputIOff] = !cosine;
    enabled_[ParameterButton(6)] = cosine;

    switch (cache.GetCommandValue(OutputQCommand)) {
    case oqSine:
        leds_[OutputQSine] = true;
        break;
    case oqDcValue:
        leds_[OutputQDcValue] = true;
        break;
    case oqOff:
        leds_[OutputQOff] = true;
        break;
    default:
        throw ERuleViolation(QStringLiteral("Wrong Q mode"));
    }
    EnableByOutputs();

    leds_[ComparatorOff] = cache.GetCommandValue(ComparatorCommand) == 0;
    leds_[ComparatorOn] = !leds_[ComparatorOff];
    leds_[Filter] = cache.GetCommandValue(FilterCommand) != 0;
    leds_[Backlight] = cache.GetCommandValue(BacklightCommand) != 0;

    // The table is refilled from the cache, and selecting parameter 0 then puts it on its display.
    for (int i = 0; i < ParameterCount; ++i)
        Parameters[i].Value = cache.GetCommandValue(*SettingCommand(i));

    SelectParameter(0);
}

void TPanelModel::SelectFunction(int function) {
    CurrentFunction = quint8(function);
    for (int i = 0; i < FunctionCount; ++i)
        leds_[Function[i]] = FunctionTags[i] == function;
    EnableByFunction();
}

void TPanelModel::SelectParameter(int parameter) {
    EditedParameter = quint8(parameter);
    for (int i = 0; i < ParameterCount; ++i)
        leds_[ParameterButton(i)] = i == parameter;
    ShowParameter(parameter);
}

void TPanelModel::SelectOutputI(int button) {
    LightOnly({OutputIOff, OutputICosine}, button);
    EnableByOutputs();
}

void TPanelModel::SelectOutputQ(int button) {
    LightOnly({OutputQOff, OutputQSine, OutputQDcValue}, button);
    EnableByOutputs();
}

void TPanelModel::SelectComparator(int button) {
    LightOnly({ComparatorOff, ComparatorOn}, button);
}

qint32 TPanelModel::OutputQValue(int button) {
    switch (button) {
    case OutputQOff:
        return oqOff;
    case OutputQDcValue:
        return oqDcValue;
    // Any other button, including ones outside the Q group, maps to sine.
    default:
        return oqSine;
    }
}

void TPanelModel::LightOnly(std::initializer_list<int> group, int lit) {
    // If lit is not in the group, every button of the group goes dark.
    for (int button : group)
        leds_[button] = button == lit;
}

void TPanelModel::EnableByFunction() {
    // Only the first FunctionParameterCount parameters depend on the function; the
    // output-dependent ones are left to EnableByOutputs.
    for (int i = 0; i < FunctionParameterCount; ++i)
        enabled_[ParameterButton(i)] = FunctionEnable[CurrentFunction][i];
    // Parameter 5 is always enabled exactly when parameter 4 is.
    enabled_[ParameterButton(5)] = enabled_[ParameterButton(4)];
}

void TPanelModel::EnableByOutputs() {
    // Each output-dependent parameter button is enabled exactly while its output LED is lit.
    enabled_[ParameterButton(6)] = leds_[OutputICosine];
    enabled_[ParameterButton(7)] = leds_[OutputQSine];
    enabled_[ParameterButton(8)] = leds_[OutputQDcValue];
}
