#pragma once

// The unit symbols a seven-segment display lights, and the one-byte set that holds them. The
// panel's parameter table keeps such a set per parameter, so the model and the display share it
// without the model knowing any widget.

#include <QtGlobal>
#include <initializer_list>

enum TSymbols : quint8 { syHz, syPerc, sydBm, syGrad, syMicrosecond };

// A set of members of a small enumeration held in one byte: bit n stands for the member of
// ordinal n. The byte is what the panel keeps in its parameter table.
template <typename E> class TByteSet {
public:
    constexpr TByteSet() = default;
    constexpr TByteSet(std::initializer_list<E> members) {
        for (E member : members)
            FBits |= Bit(member);
    }
    static constexpr TByteSet FromByte(quint8 bits) {
        TByteSet set;
        set.FBits = bits;
        return set;
    }
    constexpr quint8 ToByte() const { return FBits; }
    constexpr bool Contains(E member) const { return (FBits & Bit(member)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr TByteSet operator+(E member) const { return FromByte(FBits | Bit(member)); }
    constexpr TByteSet operator-(E member) const { return FromByte(FBits & ~Bit(member)); }
    friend constexpr bool operator==(TByteSet, TByteSet) = default;

private:
    static constexpr quint8 Bit(E member) { return quint8(1u << unsigned(member)); }
    quint8 FBits = 0;
};

using TSymbolSet = TByteSet<TSymbols>;
