/*
 * Keeps one slot per command number, indexed directly by the 8-bit command, and lists slots for a
 * send. Every store raises the slot's generation, which acknowledgements compare against.
 */
#include "link/RegisterCache.h"

#include "platform/RuleViolation.h"

void RegisterCache::SetCommandValue(quint8 command, qint32 value) {
    // A quint8 command is 0..255, so it always falls inside the 256 slots.
    TCommandSlot &slot = slots_[command];
    slot.Value = value;
    slot.Valid = true;
    // Raised even when the same value is stored again, so an acknowledgement taken before this
    // store no longer matches.
    ++slot.Generation;
}

void RegisterCache::StoreCommandValue(quint8 command, qint32 value) {
    SetCommandValue(command, value);
    slots_[command].Pending = true;
}

qint32 RegisterCache::GetCommandValue(quint8 command) const {
    const TCommandSlot &slot = slots_[command];
    if (!slot.Valid)
        throw ERuleViolation(QStringLiteral("This command has no initialized data."));
    return slot.Value;
}

QList<TSlotValue> RegisterCache::PendingSlots() const {
    QList<TSlotValue> taken;
    for (int command = 0; command < SlotCount; ++command) {
        const TCommandSlot &slot = slots_[command];
        // A pending mark on a slot that was never stored is skipped.
        if (slot.Valid && slot.Pending)
            taken.append({quint8(command), slot.Value, slot.Generation});
    }
    return taken;
}

QList<TSlotValue> RegisterCache::ValidSlots() const {
    QList<TSlotValue> taken;
    for (int command = 0; command < SlotCount; ++command) {
        const TCommandSlot &slot = slots_[command];
        if (slot.Valid)
            taken.append({quint8(command), slot.Value, slot.Generation});
    }
    return taken;
}
