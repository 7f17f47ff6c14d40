#pragma once

// The SCPI engine's instrument over the panel model and the register cache: every change goes
// through the model's own operations, as a knob or a button makes it, so ranges, LEDs, enabled
// states and pending marks are the panel's. The owner shows the model again on Changed and
// sends on Kick; the panel window overrides Reset, Save, Recall and WhenSettled to do them as
// its menu and its link do, the headless server uses the model-level parts given here.

#include "link/SetupRecord.h"
#include "scpi/ScpiInstrument.h"

#include <QString>
#include <functional>

class RegisterCache;
class TPanelModel;

class TModelInstrument : public TScpiInstrument {
public:
    TModelInstrument(TPanelModel &model, RegisterCache &cache);

    // After every change: the owner shows the model again.
    std::function<void()> Changed;
    // After every change: the owner asks its link to send what is pending now.
    std::function<void()> Kick;

    // Where the setting memories are kept, and the description and creation time of the setup
    // in use, which a memory keeps with the settings.
    QString IniPath;
    TSetupInfo Setup;

    qint64 Parameter(int index) const override;
    void SetParameter(int index, qint64 value) override;
    int Function() const override;
    void SetFunction(int function) override;
    bool OutputI() const override;
    void SetOutputI(bool cosine) override;
    TOutputQ OutputQ() const override;
    void SetOutputQ(TOutputQ mode) override;
    bool Comparator() const override;
    void SetComparator(bool on) override;
    bool Filter() const override;
    void SetFilter(bool on) override;
    bool Backlight() const override;
    void SetBacklight(bool on) override;

    // The model's design state, every setting stored pending; the knobs stay where they are.
    void Reset() override;
    // The cache as a setup record under the memory's section of IniPath, with Setup's
    // description and the present time, as "Remember settings" keeps it.
    void Save(int memory) override;
    // As "Recall settings": the record into the cache, the panel from the cache.
    bool Recall(int memory) override;
    // The program's version.
    QString Version() const override;
    // Without a link: settled at once, ok when nothing is pending.
    void WhenSettled(std::function<void(bool ok)> done) override;

protected:
    TPanelModel &Model() { return model_; }
    RegisterCache &Cache() { return cache_; }
    // Changed, then Kick.
    void Done();

private:
    void StoreSwitch(quint8 command, qint32 value);

    TPanelModel &model_;
    RegisterCache &cache_;
};
