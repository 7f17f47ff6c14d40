#pragma once

#include <QtGlobal>
#include <array>
#include <optional>

class CommPort;

// The clock configuration the generator keeps in its flash: the AD9854 variant, the crystal, the
// PLL setting and the eleven scale factors, the chip's 48-bit tuning words for 1 mHz, 10 mHz, ...
// 10 MHz. It travels as 21 words of 32 bits, each followed by its checksum byte and answered
// with "!", after the command byte 0x30; 0x31 reads one word back.

constexpr quint8 FlashConfigCommand = 0x30;
constexpr quint8 ReadConfigCommand = 0x31;
constexpr int ScaleFactorCount = 11;
constexpr int ScaleFactorWordCount = 17;
constexpr int ClockConfigWordCount = 21;
// Closes the string of scale factors in words 1..17.
constexpr quint16 ScaleFactorEndMarker = 0x55AA;
// Only this many low bits of a scale factor travel.
constexpr int ScaleFactorBits = 48;

// Chip variant byte of the header word.
constexpr quint8 ChipAD9854AST = 0;
constexpr quint8 ChipAD9854ASQ = 1;

// PLL control byte, laid out like the AD9854's own PLL register byte.
constexpr quint8 PllMultiplierMask = 0x1F;
constexpr quint8 PllBypassBit = 0x20;
// Set for a DDS clock of PllHighRangeClock MHz or more.
constexpr quint8 PllHighRangeBit = 0x40;
constexpr int PllHighRangeClock = 200;

using TScaleFactors = std::array<quint64, ScaleFactorCount>;
using TClockConfigWords = std::array<quint32, ClockConfigWordCount>;

// Everything one flash writes, in the order the generator stores it.
struct TClockConfig {
    quint8 ChipVariant = ChipAD9854ASQ;
    quint16 Crystal = 0; // MHz
    quint8 PllControl = 0;
    quint32 MaxOutput = 0; // Hz
    quint32 Second = 0;
    TScaleFactors Factors{};
};

// The header word (word 0) taken apart, as a readback gives it.
struct TClockHeader {
    quint8 ChipVariant = 0;
    quint16 Crystal = 0;
    quint8 PllControl = 0;

    int Multiplier() const { return PllControl & PllMultiplierMask; }
    bool PllBypassed() const { return (PllControl & PllBypassBit) != 0; }
    bool IsAD9854ASQ() const { return ChipVariant != 0; }
};

quint8 PllControlByte(int multiplier, bool pllInUse, int ddsClockMHz);
quint32 ClockHeaderWord(quint8 chipVariant, quint16 crystal, quint8 pllControl);
TClockHeader DecodeClockHeader(quint32 word);
// F0..F10 and the end marker as one bit string, cut into words 1..17.
std::array<quint32, ScaleFactorWordCount> ScaleFactorWords(const TScaleFactors &factors);
// Words 0..20, the last being the XOR of all the others.
TClockConfigWords ClockConfigWords(const TClockConfig &config);
// The byte after a word on the wire: the XOR of its four bytes, and of the command byte for the
// first word.
quint8 ClockWordChecksum(quint32 word, bool firstWord);

// Writes the configuration in one attempt: 0x30, "R", then each word with its checksum and an
// "!" for it; 106 bytes out, 22 in. Stops at the first missing or wrong reply (what was sent
// stays sent) and returns false; sends nothing with the port closed.
bool FlashClockConfig(CommPort &port, const TClockConfig &config);

// Reads one word: the request goes out whole without waiting for a reply, then six bytes come
// back, a framing byte, the word most significant first and another framing byte. None when a
// reply byte did not come within the input time-out; the wait ends at the first missing byte.
std::optional<quint32> ReadConfigWord(CommPort &port, quint16 address);
