#include "link/ClockTransfer.h"

#include "link/CommandProtocol.h"
#include "platform/CommPort.h"

#include <algorithm>

namespace {

constexpr int ReadReplyBytes = 6;

void SendWord(CommPort &port, quint32 word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        port.SendByte(quint8(word >> shift));
}

bool ExpectReply(CommPort &port, quint8 expected) {
    quint8 reply = 0;
    return port.ReceiveByte(reply) && reply == expected;
}

} // namespace

quint8 PllControlByte(int multiplier, bool pllInUse, int ddsClockMHz) {
    quint8 control = quint8(multiplier) & PllMultiplierMask;
    if (ddsClockMHz >= PllHighRangeClock)
        control |= PllHighRangeBit;
    if (!pllInUse)
        control |= PllBypassBit;
    return control;
}

quint32 ClockHeaderWord(quint8 chipVariant, quint16 crystal, quint8 pllControl) {
    return quint32(chipVariant) << 24 | quint32(crystal) << 8 | pllControl;
}

TClockHeader DecodeClockHeader(quint32 word) {
    return {quint8(word >> 24), quint16(word >> 8), quint8(word)};
}

std::array<quint32, ScaleFactorWordCount> ScaleFactorWords(const TScaleFactors &factors) {
    // Every factor is three 16-bit halves and the end marker one more, so the words are pairs.
    std::array<quint16, 2 * ScaleFactorWordCount> halves{};
    int next = 0;
    for (quint64 factor : factors) {
        for (int shift = ScaleFactorBits - 16; shift >= 0; shift -= 16)
            halves[next++] = quint16(factor >> shift);
    }
    halves[next] = ScaleFactorEndMarker;

    std::array<quint32, ScaleFactorWordCount> words{};
    for (int i = 0; i < ScaleFactorWordCount; ++i)
        words[i] = quint32(halves[2 * i]) << 16 | halves[2 * i + 1];
    return words;
}

TClockConfigWords ClockConfigWords(const TClockConfig &config) {
    TClockConfigWords words{};
    words[0] = ClockHeaderWord(config.ChipVariant, config.Crystal, config.PllControl);
    const auto factorWords = ScaleFactorWords(config.Factors);
    std::copy(factorWords.begin(), factorWords.end(), words.begin() + 1);
    words[18] = config.MaxOutput;
    words[19] = config.Second;
    quint32 check = 0;
    for (int i = 0; i < ClockConfigWordCount - 1; ++i)
        check ^= words[i];
    words[ClockConfigWordCount - 1] = check;
    return words;
}

quint8 ClockWordChecksum(quint32 word, bool firstWord) {
    const quint8 sum = quint8(word >> 24) ^ quint8(word >> 16) ^ quint8(word >> 8) ^ quint8(word);
    return firstWord ? sum ^ FlashConfigCommand : sum;
}

bool FlashClockConfig(CommPort &port, const TClockConfig &config) {
    if (!port.IsPortOpen())
        return false;
    port.SendByte(FlashConfigCommand);
    if (!ExpectReply(port, CommandProtocol::ReadyReply))
        return false;
    // One attempt, unlike the command frame: a failure is reported and the user flashes again.
    const TClockConfigWords words = ClockConfigWords(config);
    for (int i = 0; i < ClockConfigWordCount; ++i) {
        SendWord(port, words[i]);
        port.SendByte(ClockWordChecksum(words[i], i == 0));
        if (!ExpectReply(port, CommandProtocol::Acknowledge))
            return false;
    }
    return true;
}

std::optional<quint32> ReadConfigWord(CommPort &port, quint16 address) {
    const quint8 high = quint8(address >> 8);
    const quint8 low = quint8(address);
    // The generator answers only once the whole request is in.
    for (quint8 b : {ReadConfigCommand, high, low, quint8(ReadConfigCommand ^ high ^ low)})
        port.SendByte(b);
    std::array<quint8, ReadReplyBytes> reply{};
    for (quint8 &b : reply) {
        // The readback is lost at the first byte that does not come; waiting for the rest would
        // only hold the window longer.
        if (!port.ReceiveByte(b))
            return std::nullopt;
    }
    // The first and the last byte frame the word; their values are not part of it.
    return quint32(reply[1]) << 24 | quint32(reply[2]) << 16 | quint32(reply[3]) << 8 | reply[4];
}
