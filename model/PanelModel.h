#pragma once

#include "model/ParameterTable.h"
#include "types/ArrowButton.h"

#include <QtGlobal>
#include <array>
#include <initializer_list>

class RegisterCache;

// What one seven-segment display shows of a parameter.
struct TDisplayState {
    qint64 Value = 0;
    qint32 DecimalPoint = 0;
    qint32 NeededDigits = 0;
    TSymbolSet Symbols;
};

// The panel's buttons by the number in their names: BtnN is button N.
namespace PanelButtons {
constexpr std::array<int, FunctionCount> Function = {1, 2, 3, 4, 5, 6};
// Their function numbers, which the buttons carry as their Tag.
constexpr std::array<int, FunctionCount> FunctionTags = {0, 2, 4, 1, 3, 5};
constexpr int FirstParameter = 11; // Btn11..Btn19 select parameters 0..8
constexpr int OutputIOff = 21, OutputICosine = 22;
constexpr int OutputQOff = 23, OutputQSine = 24, OutputQDcValue = 25;
constexpr int ComparatorOff = 26, ComparatorOn = 27;
constexpr int Filter = 31, Backlight = 32;
constexpr int Connected = 41;
// Every LED button whose LED and enabled state are panel settings; the "Connected" button
// shows the link instead.
constexpr std::array<int, 24> Settings = {1,  2,  3,  4,  5,  6,  11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 31, 32};
constexpr int Count = 42;
constexpr int ParameterButton(int parameter) {
    return FirstParameter + parameter;
}
} // namespace PanelButtons

// The front panel's settings apart from any window: the parameter table, the function, the
// parameter being edited, what the two displays show, and the LED and enabled state of every
// button. The switch settings are the LEDs, as on the instrument. Operations raise
// ERuleViolation where a stored value breaks the panel's rules; what they did up to that step
// stays done.
class TPanelModel {
public:
    TPanelModel();

    TParameterTable Parameters = InitialParameters;
    quint8 CurrentFunction = 0;
    quint8 EditedParameter = 0;

    const TDisplayState &Display(int display) const { return displays_[display]; }
    TDisplayState &Display(int display) { return displays_[display]; }
    // 0 for the left display, 1 for the right.
    static int DisplayOf(int parameter) { return OnRightDisplay(parameter) ? 1 : 0; }
    int ActiveDisplay() const { return DisplayOf(EditedParameter); }

    bool LedOn(int button) const { return leds_[button]; }
    void SetLedOn(int button, bool on) { leds_[button] = on; }
    bool Enabled(int button) const { return enabled_[button]; }
    void SetEnabled(int button, bool enabled) { enabled_[button] = enabled; }

    // Entry index onto its display, and back.
    void ShowParameter(int index);
    void SaveParameter(int index);
    // The parameter a display shows: the last one put on it.
    int ShownParameter(int display) const { return shown_[display]; }

    // The command slot of a setting, valid and pending; nothing is sent.
    static void StoreSetting(RegisterCache &cache, int index, qint32 value);
    void StoreAllSettings(RegisterCache &cache) const;
    // The whole panel from the cache; "Frequency 1" edited afterwards. The right display is
    // left to the caller.
    void LoadAllSettings(const RegisterCache &cache);

    // Value entry. Knob 0 and arrow pad 0 work on the left display, 1 on the right one; each
    // acts only while the edited parameter is on its display.
    static constexpr std::array<int, 2> DisplayDigits = {9, 5};
    qint64 LastKnobPosition[2] = {0, 0};
    bool KeypadMode = false;
    qint64 SavedValue = 0;
    qint32 SavedDigit = 0;

    // Adds Delta steps of the digit's power of ten to the edited display's value, clamps it to
    // the parameter's range and stores it, pending.
    void AdjustValue(RegisterCache &cache, qint32 delta, qint32 digit);
    // A knob reached position; false when its display is not the edited one. Its position is
    // taken as the last one either way: steps taken while another display is edited change
    // nothing, then or later.
    bool KnobChange(RegisterCache &cache, int knob, qint32 position);
    // A digit of a display chosen with the mouse (1 being the last) becomes its digit cursor, as
    // the arrow pad's left and right arrows would move it there; false, and nothing changes,
    // while another display is edited, while a number is typed, or for a place the cursor never
    // takes.
    bool SelectDigit(int display, int digit);
    // An arrow of a pad: left and right move the digit cursor; up and down give the knob step
    // (+1 or -1) the window turns the knob by, 0 for none.
    int ArrowKeyChange(int pad, TArrowButton button);
    // The keypad, on the edited display and parameter.
    void KeypadNum();
    void KeypadDigit(int digit);
    void KeypadDelete();
    void KeypadSign();
    void KeypadEnter(RegisterCache &cache);
    // A value entered for a parameter, as "=" takes it: clamped to the range, written to the
    // table and to the display that shows it, stored pending. A number being typed on that
    // display stays; "ESC" then brings back the entered value.
    void EnterValue(RegisterCache &cache, int parameter, qint64 value);
    void KeypadEscape();
    // The typed number times 1000: kilohertz typed become hertz. Shown, not stored.
    void KeypadThousand();

    // The handlers' changes of the model, each after its command went out.
    void SelectFunction(int function);
    void SelectParameter(int parameter);
    void SelectOutputI(int button);
    void SelectOutputQ(int button);
    void SelectComparator(int button);
    // The command values the buttons stand for.
    static qint32 OutputIValue(int button) { return button == PanelButtons::OutputICosine; }
    static qint32 OutputQValue(int button);
    static qint32 ComparatorValue(int button) { return button == PanelButtons::ComparatorOn; }

private:
    void LightOnly(std::initializer_list<int> group, int lit);
    void EnableByFunction();
    void EnableByOutputs();

    std::array<TDisplayState, 2> displays_{};
    std::array<int, 2> shown_{0, FirstRightParameter};
    std::array<bool, PanelButtons::Count> leds_{};
    std::array<bool, PanelButtons::Count> enabled_{};
};
