#pragma once

// The SCPI engine's view of the one instrument: every remote change is one call on it, as a
// knob or a button makes it, so ranges, LEDs, enabled states and pending marks are the panel's,
// and whoever shows the instrument sees the change at once. A numeric change goes to the link as
// soon as it is free rather than at the next tick, since a client waits for it; *OPC? waits for
// the generator's acknowledgements.

#include "scpi/ScpiInstrument.h"

class TInstrument;

class TInstrumentScpi : public TScpiInstrument {
public:
    explicit TInstrumentScpi(TInstrument &instrument);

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

    void Reset() override;
    // As "Remember settings" with the description in use kept and the present time.
    void Save(int memory) override;
    // As "Recall settings".
    bool Recall(int memory) override;
    // The program's version.
    QString Version() const override;
    // Every setting stored so far acknowledged, or a send of one failed (or the link is down).
    void WhenSettled(std::function<void(bool ok)> done) override;

private:
    TInstrument &instrument_;
};
