/*
 * Implements the SCPI instrument over a panel model and its register cache. Reads come straight
 * from the model. Each setter applies the change through a model operation and writes the cache,
 * either through that operation or with an explicit store, so the command is left pending. Every
 * setter, Reset and a successful or failing Recall end in Done, which runs the owner's Changed and
 * then Kick hooks. Save and Recall move the cache to and from a section of the ini file at IniPath
 * together with Setup, and WhenSettled answers at once from the cache's pending marks.
 */
#include "scpi/ModelInstrument.h"

#include "link/RegisterCache.h"
#include "model/PanelModel.h"
#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"
#include "platform/VersionInfo.h"

#include <array>

using namespace PanelButtons;

TModelInstrument::TModelInstrument(TPanelModel &model, RegisterCache &cache)
    : model_(model), cache_(cache) {}

// Changed runs before Kick; either hook may be empty and is then skipped.
void TModelInstrument::Done() {
    if (Changed)
        Changed();
    if (Kick)
        Kick();
}

// Shared tail of the switch setters: the caller has already set the model's button, this writes
// the command value derived from it into the cache, then runs Done.
void TModelInstrument::StoreSwitch(quint8 command, qint32 value) {
    cache_.StoreCommandValue(command, value);
    Done();
}

qint64 TModelInstrument::Parameter(int index) const {
    return model_.Parameters[index].Value;
}

void TModelInstrument::SetParameter(int index, qint64 value) {
    model_.EnterValue(cache_, index, value);
    Done();
}

int TModelInstrument::Function() const {
    return model_.CurrentFunction;
}

// SelectFunction is not given the cache, so the function is stored as a setting in a separate step
// after the model has changed.
void TModelInstrument::SetFunction(int function) {
    model_.SelectFunction(function);
    TPanelModel::StoreSetting(cache_, siFunction, function);
    Done();
}

bool TModelInstrument::OutputI() const {
    return model_.LedOn(OutputICosine);
}

void TModelInstrument::SetOutputI(bool cosine) {
    // The command value comes from the chosen button through OutputIValue, not from the bool
    // itself; false selects the Off button.
    const int button = cosine ? OutputICosine : OutputIOff;
    model_.SelectOutputI(button);
    StoreSwitch(OutputICommand, TPanelModel::OutputIValue(button));
}

TOutputQ TModelInstrument::OutputQ() const {
    // Sine is tested first, so it wins if both Sine and DC value were lit; neither lit reads as
    // oqOff.
    if (model_.LedOn(OutputQSine))
        return oqSine;
    return model_.LedOn(OutputQDcValue) ? oqDcValue : oqOff;
}

void TModelInstrument::SetOutputQ(TOutputQ mode) {
    // Any mode other than oqSine or oqDcValue falls to the Off button.
    const int button = mode == oqSine      ? OutputQSine
                       : mode == oqDcValue ? OutputQDcValue
                                           : OutputQOff;
    model_.SelectOutputQ(button);
    StoreSwitch(OutputQCommand, TPanelModel::OutputQValue(button));
}

bool TModelInstrument::Comparator() const {
    return model_.LedOn(ComparatorOn);
}

void TModelInstrument::SetComparator(bool on) {
    const int button = on ? ComparatorOn : ComparatorOff;
    model_.SelectComparator(button);
    StoreSwitch(ComparatorCommand, TPanelModel::ComparatorValue(button));
}

bool TModelInstrument::Filter() const {
    return model_.LedOn(PanelButtons::Filter);
}

void TModelInstrument::SetFilter(bool on) {
    // Filter and backlight are plain LEDs: the bool itself is the command value, 1 or 0.
    model_.SetLedOn(PanelButtons::Filter, on);
    StoreSwitch(FilterCommand, on);
}

bool TModelInstrument::Backlight() const {
    return model_.LedOn(PanelButtons::Backlight);
}

void TModelInstrument::SetBacklight(bool on) {
    model_.SetLedOn(PanelButtons::Backlight, on);
    StoreSwitch(BacklightCommand, on);
}

void TModelInstrument::Reset() {
    // The knobs keep their positions, so the model keeps where it last saw them.
    const TPanelModel design;
    // The assignment below overwrites every field of the model, so both knob positions are saved
    // before it and written back after it.
    const std::array<qint64, 2> knobs = {model_.LastKnobPosition[0], model_.LastKnobPosition[1]};
    model_ = design;
    model_.LastKnobPosition[0] = knobs[0];
    model_.LastKnobPosition[1] = knobs[1];
    // Every design value is stored pending in the cache before the model selects the first
    // parameter and shows FirstRightParameter.
    model_.StoreAllSettings(cache_);
    model_.SelectParameter(0);
    model_.ShowParameter(FirstRightParameter);
    Done();
}

void TModelInstrument::Save(int memory) {
    // Setup keeps this new creation time after the write, and each later Save stamps it again.
    Setup.Created = QDateTime::currentDateTime();
    TIniFile ini(IniPath);
    SaveSetup(ini, MemorySection(memory), cache_, Setup);
}

bool TModelInstrument::Recall(int memory) {
    const TIniFile ini(IniPath);
    const QString section = MemorySection(memory);
    // A memory never saved leaves cache and model untouched and gives false; the engine turns that
    // into an execution error.
    if (!ini.SectionExists(section))
        return false;
    LoadSetup(ini, section, cache_, Setup);
    // A record that breaks the panel's rules raises here, with the cache already loaded, as
    // the menu's recall does; the owner still shows and sends what was loaded.
    try {
        model_.LoadAllSettings(cache_);
    } catch (const ERuleViolation &) {
        Done();
        throw;
    }
    model_.ShowParameter(FirstRightParameter);
    Done();
    return true;
}

QString TModelInstrument::Version() const {
    const TProductVersion version = ReadExecutableVersionInfo().product;
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.MS >> 16)
        .arg(version.MS & 0xFFFF)
        .arg(version.LS >> 16)
        .arg(version.LS & 0xFFFF);
}

void TModelInstrument::WhenSettled(std::function<void(bool ok)> done) {
    // Answers synchronously, before returning: false at the first pending slot, true only when no
    // slot from 0 to SlotCount-1 is pending.
    for (int command = 0; command < RegisterCache::SlotCount; ++command)
        if (cache_.IsCommandPending(quint8(command))) {
            done(false);
            return;
        }
    done(true);
}
