#pragma once

// What the SCPI engine drives: the front panel's settings, in the panel's own units (the
// parameter table's steps), and what the link tells about them. The panel window and the
// headless server share one, over the instrument behind every face (TInstrumentScpi).

#include "model/ParameterTable.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class TScpiInstrument {
public:
    virtual ~TScpiInstrument() = default;

    // Parameter 0..8 in the panel's steps. The engine passes only values within the
    // parameter's range; the change is stored pending and shown.
    virtual qint64 Parameter(int index) const = 0;
    virtual void SetParameter(int index, qint64 value) = 0;
    // Function number 0..5.
    virtual int Function() const = 0;
    virtual void SetFunction(int function) = 0;
    // Output I: true for "Cosine", false for "Output off".
    virtual bool OutputI() const = 0;
    virtual void SetOutputI(bool cosine) = 0;
    virtual TOutputQ OutputQ() const = 0;
    virtual void SetOutputQ(TOutputQ mode) = 0;
    virtual bool Comparator() const = 0;
    virtual void SetComparator(bool on) = 0;
    virtual bool Filter() const = 0;
    virtual void SetFilter(bool on) = 0;
    virtual bool Backlight() const = 0;
    virtual void SetBacklight(bool on) = 0;

    // The front panel's design state, stored pending so the generator gets all of it.
    virtual void Reset() = 0;
    // Setting memory 0..9 (A..J), as the File menu keeps and recalls them. Recall is false for
    // a memory that was never remembered (nothing changes then). Both may raise
    // ERuleViolation ("Wrong Q mode", "Unable to write to ...").
    virtual void Save(int memory) = 0;
    virtual bool Recall(int memory) = 0;

    virtual QString Version() const = 0;

    // done(ok) once every setting stored so far was acknowledged by the generator (ok) or has
    // failed (not ok). It may be called at once, from inside this call; the engine copes with
    // that and with a call that comes after the client has gone.
    virtual void WhenSettled(std::function<void(bool ok)> done) = 0;
};
