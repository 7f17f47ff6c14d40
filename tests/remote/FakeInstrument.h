/*
 * Stands in for the SCPI instrument in tests by keeping each setting in a public field and
 * appending a text line for every change to Calls, so a test can check both the resulting state
 * and the order of calls. Getters read the fields and log nothing. Parameters start from
 * InitialParameters' values. WhenSettled either answers at once with SettleOk or, while
 * HoldSettling is set, queues the callback in Waiting until Settle answers them all.
 */
#pragma once

// An instrument that remembers what the engine asked of it, in order, as text ("SetParameter
// 0 1500000"), and holds *OPC? and *WAI until the test settles them.

#include "scpi/ScpiInstrument.h"

#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class TFakeInstrument : public TScpiInstrument {
public:
    // One entry per setter, Reset, Save, Recall or WhenSettled call, in call order, such as
    // "SetParameter 0 1500000".
    QStringList Calls;
    std::array<qint64, ParameterCount> Parameters{};
    int CurrentFunction = 0;
    bool Cosine = false, ComparatorOn = false, FilterOn = false, BacklightOn = false;
    TOutputQ Q = oqOff;
    // WhenSettled answers at once with this, unless held.
    bool HoldSettling = false;
    bool SettleOk = true;
    std::vector<std::function<void(bool)>> Waiting;
    // Ten memory slots: Save marks one, and Recall reports whether it was ever saved. The index
    // must lie in 0..9.
    std::array<bool, 10> Memories{};

    TFakeInstrument() {
        for (int i = 0; i < ParameterCount; ++i)
            Parameters[i] = InitialParameters[i].Value;
    }

    // Every wait so far, answered.
    void Settle(bool ok) {
        std::vector<std::function<void(bool)>> waiting;
        // Waiting is emptied before any callback runs, so a callback that waits again while held
        // is queued afresh and answered by a later Settle.
        waiting.swap(Waiting);
        for (const auto &done : waiting)
            done(ok);
    }
    // The calls that changed something.
    QStringList Changes() const {
        QStringList changes;
        // Keeps entries by prefix, so WhenSettled lines are dropped while Recall lines are kept
        // even when the recall found nothing.
        for (const QString &call : Calls)
            if (call.startsWith(QStringLiteral("Set")) ||
                call.startsWith(QStringLiteral("Reset")) ||
                call.startsWith(QStringLiteral("Save")) ||
                call.startsWith(QStringLiteral("Recall")))
                changes.append(call);
        return changes;
    }

    qint64 Parameter(int index) const override { return Parameters[index]; }
    void SetParameter(int index, qint64 value) override {
        Parameters[index] = value;
        Log(QStringLiteral("SetParameter %1 %2").arg(index).arg(value));
    }
    int Function() const override { return CurrentFunction; }
    void SetFunction(int function) override {
        CurrentFunction = function;
        Log(QStringLiteral("SetFunction %1").arg(function));
    }
    bool OutputI() const override { return Cosine; }
    void SetOutputI(bool cosine) override {
        Cosine = cosine;
        Log(QStringLiteral("SetOutputI %1").arg(cosine));
    }
    TOutputQ OutputQ() const override { return Q; }
    void SetOutputQ(TOutputQ mode) override {
        Q = mode;
        Log(QStringLiteral("SetOutputQ %1").arg(int(mode)));
    }
    bool Comparator() const override { return ComparatorOn; }
    void SetComparator(bool on) override {
        ComparatorOn = on;
        Log(QStringLiteral("SetComparator %1").arg(on));
    }
    bool Filter() const override { return FilterOn; }
    void SetFilter(bool on) override {
        FilterOn = on;
        Log(QStringLiteral("SetFilter %1").arg(on));
    }
    bool Backlight() const override { return BacklightOn; }
    void SetBacklight(bool on) override {
        BacklightOn = on;
        Log(QStringLiteral("SetBacklight %1").arg(on));
    }
    void Reset() override { Log(QStringLiteral("Reset")); }
    void Save(int memory) override {
        Memories[memory] = true;
        Log(QStringLiteral("Save %1").arg(memory));
    }
    bool Recall(int memory) override {
        Log(QStringLiteral("Recall %1").arg(memory));
        // A never-saved memory returns false but is still logged.
        return Memories[memory];
    }
    QString Version() const override { return QStringLiteral("1.2.3.4"); }
    void WhenSettled(std::function<void(bool ok)> done) override {
        Log(QStringLiteral("WhenSettled"));
        if (HoldSettling)
            Waiting.push_back(std::move(done));
        else
            done(SettleOk);
    }

private:
    void Log(const QString &call) { Calls.append(call); }
};
