#pragma once

#include <QList>
#include <QtGlobal>
#include <array>

// One slot per command number: the value the panel wants the generator to have, whether a
// value was ever stored, and whether it still has to be sent.
struct TCommandSlot {
    qint32 Value = 0;
    bool Valid = false;
    bool Pending = false;
    // Counts the stores into the slot, so an acknowledgement for a value that was replaced while
    // it travelled leaves the newer value pending.
    quint32 Generation = 0;
};

// A slot's value as it travels to the generator, with the generation it was taken at.
struct TSlotValue {
    quint8 Command = 0;
    qint32 Value = 0;
    quint32 Generation = 0;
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
    quint32 Generation(quint8 command) const { return slots_[command].Generation; }
    // Only an acknowledged send clears a pending mark.
    void ClearPending(quint8 command) { slots_[command].Pending = false; }
    // The generator acknowledged the value the slot held at that generation: the mark goes only
    // when nothing was stored since.
    void ClearPendingIfUnchanged(const TSlotValue &sent) {
        if (slots_[sent.Command].Generation == sent.Generation)
            ClearPending(sent.Command);
    }
    // A send the generator did not take leaves the value to the next pending send, unless a
    // newer value was stored meanwhile, which goes out in its own right.
    void MarkPendingIfUnchanged(const TSlotValue &sent) {
        if (slots_[sent.Command].Generation == sent.Generation)
            slots_[sent.Command].Pending = true;
    }
    // What a send takes with it: the pending slots, or every valid one, in command order.
    QList<TSlotValue> PendingSlots() const;
    QList<TSlotValue> ValidSlots() const;
    TSlotValue Slot(quint8 command) const {
        return {command, slots_[command].Value, slots_[command].Generation};
    }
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
