/*
 * Feed dispatches each byte on state_. In Idle, StartFrame reads the byte as a command and picks
 * the next state. Data gathers the value and a running XOR, and Check compares that XOR before
 * Accept stores the register and builds the acknowledgement. Commands 0x30 and 0x31 switch to
 * their own states for a clock-configuration flash and a one-word readback. StateText and
 * LoadStateText turn the kept values into key=value lines and back.
 */
#include "sim/GeneratorModel.h"

#include <QList>

namespace {

// Reads the first four bytes big-endian, so 01 00 14 4F gives 0x0100144F; the caller makes sure
// four are there.
quint32 WordOf(const QByteArray &bytes) {
    quint32 word = 0;
    for (int i = 0; i < 4; ++i)
        word = (word << 8) | quint8(bytes[i]);
    return word;
}

quint8 XorOf(const QByteArray &bytes) {
    quint8 x = 0;
    for (char b : bytes)
        x ^= quint8(b);
    return x;
}

} // namespace

// 0x30 and 0x31 come out as unknown here; StartFrame handles both before it asks.
std::optional<int> GeneratorModel::DataLength(quint8 command) {
    switch (command) {
    case 0:
        return 0;
    case 1: // frequency 1
    case 2: // frequency 2
    case 7: // sweep resolution
    case 8: // sweep step
        return 4;
    case 3:  // level I
    case 4:  // level Q
    case 5:  // phase 1
    case 6:  // phase 2
    case 18: // DC value
        return 2;
    case LinkModeCommand:
        return 1;
    default:
        // Commands 9 to 17 are the one-byte switches and modes.
        if (command >= 9 && command <= 17)
            return 1;
        return std::nullopt;
    }
}

qint64 GeneratorModel::Carried(quint8 command, qint32 value) {
    const int length = DataLength(command).value_or(0);
    // A four-byte value is carried whole, sign and all.
    if (length == 4)
        return value;
    // Shorter values are masked to their bytes: command 3 with -1 gives 65535, and a command with
    // no data or an unknown one gets a mask of 0, so 0.
    return quint32(value) & ((1ull << (8 * length)) - 1);
}

const char *GeneratorModel::SettingName(quint8 command) {
    static const char *const names[] = {"",
                                        "Frequency 1",
                                        "Frequency 2",
                                        "Level I",
                                        "Level Q",
                                        "Phase 1",
                                        "Phase 2",
                                        "Sweep res.",
                                        "Sweep step",
                                        "",
                                        "comparator output",
                                        "Inverse sin(x)/x filter",
                                        "",
                                        "Q output",
                                        "",
                                        "generator function",
                                        "LCD backlight",
                                        "I output",
                                        "DC value"};
    if (command < std::size(names))
        return names[command];
    if (command == LinkModeCommand)
        return "link mode";
    return "";
}

std::optional<qint32> GeneratorModel::Register(quint8 command) const {
    return registers_[command];
}

void GeneratorModel::Reset() {
    state_ = State::Idle;
    partial_.clear();
}

QByteArray GeneratorModel::Accept() {
    state_ = State::Idle;
    // A four-byte frame of FF FF FF FF stores -1; shorter frames store at most 65535.
    const qint32 value = qint32(value_);
    registers_[command_] = value;
    ++acknowledgedFrames_;
    // The reply is "!" alone, or "!L" / "!U" for a link-mode frame with a non-zero / zero value.
    QByteArray reply(1, char(Acknowledge));
    if (command_ == LinkModeCommand) {
        linkEntered_ = value != 0;
        reply.append(char(linkEntered_ ? LinkEnteredAnswer : LinkLeftAnswer));
    }
    // The hook runs after the register and count are updated, before the reply is returned.
    if (OnAccepted)
        OnAccepted(command_, value);
    return reply;
}

QByteArray GeneratorModel::StartFrame(quint8 command) {
    command_ = command;
    value_ = 0;
    // The check byte is the command XOR every data byte: command 3 with data 01 F4 (500) needs F6,
    // so 03 01 F4 F6 is answered "R" then "!".
    check_ = command;
    partial_.clear();
    const QByteArray ready(1, char(ReadyReply));
    // A flash answers "R" at once and then takes 21 words of five bytes each.
    if (command == FlashConfigCommand) {
        incomingWords_ = 0;
        state_ = State::ConfigWord;
        return ready;
    }
    if (command == ReadConfigCommand) {
        // The readback request goes out whole before the generator answers.
        partial_.append(char(command));
        state_ = State::ReadRequest;
        return {};
    }
    const std::optional<int> length = DataLength(command);
    // The controller answers every command byte with "R"; for a number it does not know it then
    // waits for the next command byte.
    if (!length)
        return ready;
    remaining_ = *length;
    // Command 0 has no data and no check byte, so the whole answer is "R!" in one reply.
    if (command == 0)
        return ready + Accept();
    state_ = remaining_ > 0 ? State::Data : State::Check;
    return ready;
}

QByteArray GeneratorModel::TakeConfigByte(quint8 byte) {
    partial_.append(char(byte));
    // A word is four data bytes followed by one checksum byte.
    if (partial_.size() < 5)
        return {};
    const quint32 word = WordOf(partial_);
    // Only the first word's checksum takes in the command byte.
    quint8 expected = XorOf(partial_.left(4));
    if (incomingWords_ == 0)
        expected ^= FlashConfigCommand;
    const bool good = quint8(partial_[4]) == expected;
    partial_.clear();
    if (!good) {
        // A damaged word is not acknowledged, and nothing of this transfer is stored.
        state_ = State::Idle;
        return {};
    }
    incoming_[incomingWords_++] = word;
    if (incomingWords_ < ConfigWords)
        return QByteArray(1, char(Acknowledge));

    state_ = State::Idle;
    // The last word must be the XOR of the 20 before it; if not, it gets no acknowledgement and
    // the stored configuration stays as it was.
    quint32 check = 0;
    for (int i = 0; i < ConfigWords - 1; ++i)
        check ^= incoming_[i];
    if (check != incoming_[ConfigWords - 1])
        return {};
    clockConfig_ = incoming_;
    clockConfigFlashed_ = true;
    if (OnClockConfigFlashed)
        OnClockConfigFlashed(clockConfig_);
    return QByteArray(1, char(Acknowledge));
}

QByteArray GeneratorModel::TakeReadRequestByte(quint8 byte) {
    partial_.append(char(byte));
    // A request is the command, a big-endian two-byte address and the XOR of those three; address
    // 2 is 31 00 02 33.
    if (partial_.size() < 4)
        return {};
    const QByteArray request = partial_;
    partial_.clear();
    state_ = State::Idle;
    if (XorOf(request.left(3)) != quint8(request[3]))
        return {};
    const int address = quint8(request[1]) << 8 | quint8(request[2]);
    // Addresses from 21 up read as ErasedWord.
    const quint32 word = address < ConfigWords ? clockConfig_[address] : ErasedWord;
    // One leading and one trailing byte frame the word.
    QByteArray reply(1, char(ReadyReply));
    // The word goes out most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        reply.append(char(quint8(word >> shift)));
    reply.append(char(Acknowledge));
    return reply;
}

QByteArray GeneratorModel::Feed(quint8 byte) {
    switch (state_) {
    case State::Idle:
        return StartFrame(byte);
    case State::Data:
        value_ = (value_ << 8) | byte;
        check_ ^= byte;
        if (--remaining_ == 0)
            state_ = State::Check;
        return {};
    case State::Check:
        if (byte != check_) {
            // A corrupted frame is not acknowledged; the panel's attempt times out.
            state_ = State::Idle;
            return {};
        }
        return Accept();
    case State::ConfigWord:
        return TakeConfigByte(byte);
    case State::ReadRequest:
        return TakeReadRequestByte(byte);
    }
    return {};
}

QByteArray GeneratorModel::StateText() const {
    QByteArray text;
    text += "Link=" + QByteArray::number(linkEntered_ ? 1 : 0) + "\n";
    text += "Frames=" + QByteArray::number(acknowledgedFrames_) + "\n";
    for (int command = 0; command < 256; ++command) {
        if (registers_[command])
            text += "P" + QByteArray::number(command) + "=" +
                    QByteArray::number(*registers_[command]) + "\n";
    }
    if (clockConfigFlashed_) {
        for (int i = 0; i < ConfigWords; ++i)
            text +=
                "W" + QByteArray::number(i) + "=" + QByteArray::number(clockConfig_[i], 16) + "\n";
    }
    return text;
}

bool GeneratorModel::LoadStateText(const QByteArray &text) {
    // Everything is parsed into a fresh model first, so a bad line leaves this one untouched.
    GeneratorModel loaded;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype equals = line.indexOf('=');
        // A line with no "=", or one that starts with it, is refused.
        if (equals <= 0)
            return false;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        bool ok = false;
        const int index = key.mid(1).toInt(&ok);
        // A key like "P+3" or "W-1" parses as a number but is refused here; "P" alone fails toInt.
        const bool indexed = ok && !key.mid(1).startsWith('+') && !key.mid(1).startsWith('-');
        if (key == "Link") {
            loaded.linkEntered_ = value.toInt(&ok) != 0;
        } else if (key == "Frames") {
            loaded.acknowledgedFrames_ = value.toInt(&ok);
            ok = ok && loaded.acknowledgedFrames_ >= 0;
        } else if (key.startsWith('P') && indexed && index >= 0 && index < 256) {
            loaded.registers_[index] = value.toInt(&ok);
        } else if (key.startsWith('W') && indexed && index >= 0 && index < ConfigWords) {
            loaded.clockConfig_[index] = value.toUInt(&ok, 16);
            // Any W line marks the configuration flashed; words not listed stay ErasedWord.
            loaded.clockConfigFlashed_ = true;
        } else {
            ok = false;
        }
        if (!ok)
            return false;
    }
    // Callers keep their hooks; only what the generator keeps is taken.
    registers_ = loaded.registers_;
    linkEntered_ = loaded.linkEntered_;
    acknowledgedFrames_ = loaded.acknowledgedFrames_;
    clockConfig_ = loaded.clockConfig_;
    clockConfigFlashed_ = loaded.clockConfigFlashed_;
    Reset();
    return true;
}
