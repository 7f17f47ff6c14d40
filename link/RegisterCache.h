#pragma once

#include <QtGlobal>
#include <array>

// One slot per command number: the value the panel wants the generator to have, whether a
// value was ever stored, and whether it still has to be sent.
struct TCommandSlot {
    qint32 Value = 0;
    bool Valid = false;
    bool Pending = false;
};

class RegisterCache {
public:
    // Value and Valid; the pending mark stays as it was (the protocol's own store before a send).
    void SetCommandValue(quint8 command, qint32 value);
    // Value, Valid and Pending: a value the generator still has to get.
    void StoreCommandValue(quint8 command, qint32 value);
    // Raises "This command has no initialized data." for a slot that was never stored.
    qint32 GetCommandValue(quint8 command) const;
    bool IsCommandValid(quint8 command) const { return slots_[command].Valid; }
    bool IsCommandPending(quint8 command) const { return slots_[command].Pending; }
    // Only an acknowledged send clears a pending mark.
    void ClearPending(quint8 command) { slots_[command].Pending = false; }
    // Every valid slot pending again: for a generator that may have lost what it was sent.
    void MarkValidPending() {
        for (TCommandSlot &slot : slots_)
            slot.Pending = slot.Pending || slot.Valid;
    }

    void SetLastResult(bool result) { lastResult_ = result; }
    bool LastResult() const { return lastResult_; }

    static constexpr int SlotCount = 256;

private:
    std::array<TCommandSlot, SlotCount> slots_{};
    bool lastResult_ = false;
};
