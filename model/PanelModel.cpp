/*
 * Holds the panel's state (lit and enabled buttons, two displays with their cursor place, the
 * parameter table and keypad entry) and turns each edit into a stored command value. Knobs, arrows
 * and the keypad work on the active display. AdjustValue, EnterValue and KeypadEnter clamp the
 * result to the parameter's range, write it to the entry and the display, and store it pending in
 * the cache through StoreSetting. StoreAllSettings writes the whole state to the cache, and
 * LoadAllSettings rebuilds it from there, raising on values the panel cannot show.
 */
#include "model/PanelModel.h"

#include "link/RegisterCache.h"
#include "platform/RuleViolation.h"

namespace {

using namespace PanelButtons;

// Panel values saturate instead of overflowing: a typed, never clamped value may lie anywhere in
// the 64-bit range.
qint64 SaturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    // Addition can only overflow when both operands share a sign, so b's sign gives the side:
    // INT64_MAX + 1 gives INT64_MAX.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

qint64 SaturatingMultiply(qint64 a, qint64 b) {
    qint64 product = 0;
    // Saturates toward the sign the true product would have; opposite signs give INT64_MIN.
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return product;
}

qint64 Clamp(qint64 value, const TParameterEntry &entry) {
    // Example: 1200 against a range of 0..1000 gives 1000.
    if (value > entry.Max)
        value = entry.Max;
    if (value < entry.Min)
        value = entry.Min;
    return value;
}

} // namespace

TPanelModel::TPanelModel() {
    // The design state: "Single frequency", "Frequency 1" edited, every output off, and only
    // the buttons of "Frequency 1" and "Phase 1" enabled among the parameters.
    for (int button : {Function[0], FirstParameter, OutputIOff, OutputQOff, ComparatorOff})
        leds_[button] = true;
    // Every settings button is enabled first, and then the parameter buttons not used by the
    // design function are turned back off.
    for (int button : Settings)
        enabled_[button] = true;
    for (int parameter : {1, 3, 4, 5, 6, 7, 8})
        enabled_[ParameterButton(parameter)] = false;
}

void TPanelModel::ShowParameter(int index) {
    const TParameterEntry &entry = Parameters[index];
    TDisplayState &display = displays_[DisplayOf(index)];
    // shown_ records which parameter each display holds, so EnterValue updates a display only
    // while it shows that parameter.
    shown_[DisplayOf(index)] = index;
    display.Value = entry.Value;
    display.DecimalPoint = entry.DecimalPoint;
    display.NeededDigits = entry.NeededDigits;
    display.Symbols = entry.Symbols;
}

void TPanelModel::SaveParameter(int index) {
    TParameterEntry &entry = Parameters[index];
    const TDisplayState &display = displays_[DisplayOf(index)];
    entry.Value = display.Value;
    entry.DecimalPoint = display.DecimalPoint;
    entry.NeededDigits = display.NeededDigits;
    entry.Symbols = display.Symbols;
}

void TPanelModel::StoreSetting(RegisterCache &cache, int index, qint32 value) {
    const std::optional<quint8> command = SettingCommand(index);
    if (!command)
        throw ERuleViolation(QStringLiteral("Unknown setup parameter"));
    // Stored pending, so the value goes out with the next send of pending slots.
    cache.StoreCommandValue(*command, value);
}

void TPanelModel::StoreAllSettings(RegisterCache &cache) const {
    for (int i = 0; i < ParameterCount; ++i)
        StoreSetting(cache, i, qint32(Parameters[i].Value));
    StoreSetting(cache, siFunction, CurrentFunction);
    StoreSetting(cache, siComparator, leds_[ComparatorOn]);
    StoreSetting(cache, siFilter, leds_[Filter]);
    StoreSetting(cache, siBacklight, leds_[Backlight]);
    StoreSetting(cache, siOutputI, leds_[OutputICosine]);
    // With exactly one Q LED lit, this gives 2 for off, 1 for DC value and 0 for sine.
    StoreSetting(cache, siOutputQ, 2 * leds_[OutputQOff] + leds_[OutputQDcValue]);
}

void TPanelModel::LoadAllSettings(const RegisterCache &cache) {
    for (int button : {16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27})
        leds_[button] = false;

    // GetCommandValue raises for a slot never stored. The value is cut to its low 8 bits before
    // the check, so 257 becomes 1 and is accepted.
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
    // This runs after EnableByFunction (called from SelectFunction), so the outputs set parameters
    // 6 to 8 last.
    EnableByOutputs();

    leds_[ComparatorOff] = cache.GetCommandValue(ComparatorCommand) == 0;
    leds_[ComparatorOn] = !leds_[ComparatorOff];
    leds_[Filter] = cache.GetCommandValue(FilterCommand) != 0;
    leds_[Backlight] = cache.GetCommandValue(BacklightCommand) != 0;

    for (int i = 0; i < ParameterCount; ++i)
        Parameters[i].Value = cache.GetCommandValue(*SettingCommand(i));

    // Parameter 0 becomes the edited one and is copied onto its display.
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
    default:
        // Any button other than off and DC value, including one outside the Q group, maps to sine.
        return oqSine;
    }
}

void TPanelModel::LightOnly(std::initializer_list<int> group, int lit) {
    // Every button of the group goes dark except lit; a lit that is not in the group leaves the
    // whole group dark.
    for (int button : group)
        leds_[button] = button == lit;
}

void TPanelModel::EnableByFunction() {
    for (int i = 0; i < FunctionParameterCount; ++i)
        enabled_[ParameterButton(i)] = FunctionEnable[CurrentFunction][i];
    // Parameter 5 follows parameter 4's enable state, whatever the table row says.
    enabled_[ParameterButton(5)] = enabled_[ParameterButton(4)];
}

void TPanelModel::EnableByOutputs() {
    enabled_[ParameterButton(6)] = leds_[OutputICosine];
    enabled_[ParameterButton(7)] = leds_[OutputQSine];
    enabled_[ParameterButton(8)] = leds_[OutputQDcValue];
}

void TPanelModel::AdjustValue(RegisterCache &cache, qint32 delta, qint32 digit) {
    // Places count from the right starting at 1, so digit 3 gives step 100, and a knob delta of -2
    // there moves the value by -200 before clamping.
    qint64 step = 1;
    for (int i = 1; i < digit; ++i)
        step = SaturatingMultiply(step, 10);
    TDisplayState &display = displays_[ActiveDisplay()];
    TParameterEntry &entry = Parameters[EditedParameter];
    const qint64 value =
        Clamp(SaturatingAdd(display.Value, SaturatingMultiply(delta, step)), entry);
    entry.Value = value;
    display.Value = value;
    // The entry, the display and the cache all get the same clamped value.
    StoreSetting(cache, EditedParameter, qint32(value));
}

bool TPanelModel::KnobChange(RegisterCache &cache, int knob, qint32 position) {
    // Positions wrap around 32 bits; so does their difference.
    const qint32 delta = qint32(quint32(position) - quint32(LastKnobPosition[knob]));
    // A turn made while the other display is edited is spent: kept back, it would land on this
    // display's value all at once with the next step taken here.
    LastKnobPosition[knob] = position;
    if (ActiveDisplay() != knob)
        return false;
    AdjustValue(cache, delta, displays_[knob].NeededDigits);
    return true;
}

bool TPanelModel::SelectDigit(int display, int digit) {
    if (display != ActiveDisplay() || KeypadMode)
        return false;
    // The leftmost place is kept for the sign, as for the arrows.
    if (digit < 1 || digit > DisplayDigits[display] - 1)
        return false;
    displays_[display].NeededDigits = digit;
    return true;
}

int TPanelModel::ArrowKeyChange(int pad, TArrowButton button) {
    if (ActiveDisplay() != pad)
        return 0;
    qint32 &cursor = displays_[pad].NeededDigits;
    switch (button) {
    case abLeft:
        // The leftmost place is kept for the sign; it is never the cursor.
        if (cursor < DisplayDigits[pad] - 1)
            ++cursor;
        return 0;
    case abRight:
        // Place 1, the rightmost, is the lowest the cursor goes.
        if (cursor > 1)
            --cursor;
        return 0;
    case abTop:
        // Up and down only report a step of +1 or -1; the value is not changed here.
        return 1;
    case abBottom:
        return -1;
    default:
        return 0;
    }
}

void TPanelModel::KeypadNum() {
    TDisplayState &display = displays_[ActiveDisplay()];
    // Only the first Num saves the display, so pressing it again while typing keeps the value
    // Escape returns to.
    if (!KeypadMode) {
        SavedValue = display.Value;
        SavedDigit = display.NeededDigits;
    }
    KeypadMode = true;
    display.NeededDigits = 1;
    display.Value = 0;
}

void TPanelModel::KeypadDigit(int digit) {
    qint64 &value = displays_[ActiveDisplay()].Value;
    // The digit goes to the magnitude and the sign stays. One that would take the number out
    // of the 64-bit range is not taken.
    qint64 magnitude = 0;
    // INT64_MIN is refused first because its negation overflows. Example: value -12 with digit 3
    // gives magnitude 123 and the result -123.
    if (value == INT64_MIN || __builtin_mul_overflow(value < 0 ? -value : value, 10, &magnitude) ||
        __builtin_add_overflow(magnitude, digit, &magnitude))
        return;
    value = value < 0 ? -magnitude : magnitude;
}

void TPanelModel::KeypadDelete() {
    // Integer division drops the rightmost digit toward zero: -157 becomes -15.
    displays_[ActiveDisplay()].Value /= 10;
}

void TPanelModel::KeypadSign() {
    qint64 &value = displays_[ActiveDisplay()].Value;
    // INT64_MIN has no positive counterpart, so it stays as it is.
    if (value != INT64_MIN)
        value = -value;
}

void TPanelModel::KeypadEnter(RegisterCache &cache) {
    // Cleared first, so EnterValue treats the entry as finished typing and writes the shown
    // display.
    KeypadMode = false;
    // The edited display shows the typed number, whatever it was showing before.
    TDisplayState &display = displays_[ActiveDisplay()];
    // A typed number out of range shows as the bound it was clamped to.
    display.Value = Clamp(display.Value, Parameters[EditedParameter]);
    EnterValue(cache, EditedParameter, display.Value);
}

void TPanelModel::EnterValue(RegisterCache &cache, int parameter, qint64 value) {
    TParameterEntry &entry = Parameters[parameter];
    value = Clamp(value, entry);
    entry.Value = value;
    const int display = DisplayOf(parameter);
    // While typing on that display, the typed digits stay shown. For the edited parameter, the new
    // value replaces SavedValue, so Escape returns to it.
    const bool typing = KeypadMode && display == ActiveDisplay();
    if (typing && parameter == EditedParameter)
        SavedValue = value;
    if (!typing && shown_[display] == parameter)
        displays_[display].Value = value;
    StoreSetting(cache, parameter, qint32(value));
}

void TPanelModel::KeypadEscape() {
    KeypadMode = false;
    TDisplayState &display = displays_[ActiveDisplay()];
    // Escape restores the value and cursor place saved by the first Num.
    display.Value = SavedValue;
    display.NeededDigits = SavedDigit;
}

void TPanelModel::KeypadThousand() {
    qint64 &value = displays_[ActiveDisplay()].Value;
    qint64 product = 0;
    // A product that would overflow leaves the value unchanged rather than saturating.
    if (!__builtin_mul_overflow(value, 1000, &product))
        value = product;
}
