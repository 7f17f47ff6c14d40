/*
 * Feeds byte streams into GeneratorModel one byte at a time, as a serial link would, and checks
 * both the reply bytes and the state the model keeps. The helpers build the frames: a flash frame
 * is the command byte followed by 21 words, each sent as four big-endian bytes and a checksum
 * byte. A read request is the command byte, the address high and low bytes, and their XOR. The
 * tests cover flashing and reading back, rejecting a damaged flash, and not acknowledging a
 * corrupted register frame.
 */
#include "sim/GeneratorModel.h"
#include "tests/common/TestRegistry.h"

#include <QTest>

namespace {

// A clock of 300 MHz from a 20 MHz crystal, PLL x15, the chip variant ASQ: the 21 words the
// generator receives, each with its checksum byte.
struct ConfigWord {
    quint32 word;
    quint8 checksum;
};
const ConfigWord Example[GeneratorModel::ConfigWords] = {
    {0x0100144F, 0x6A}, {0x00000000, 0x00}, {0x03AA0000, 0xA9}, {0x000024A6, 0x82},
    {0x00000001, 0x01}, {0x6E800000, 0xEE}, {0x000E5109, 0x56}, {0x0000008F, 0x8F},
    {0x2A630000, 0x49}, {0x0597A7E0, 0xD5}, {0x000037EC, 0xDB}, {0x8EC20002, 0x4E},
    {0x2F3D9397, 0x16}, {0x0015D867, 0xAA}, {0xC3EC00DA, 0xF5}, {0x740DA740, 0x9E},
    {0x08888888, 0x80}, {0x888855AA, 0xFF}, {0x07270E00, 0x2E}, {0x00000000, 0x00},
    {0xD2FCCE28, 0xC8}};

// Joins every reply in the order the bytes were fed, so a whole exchange can be compared at once.
QByteArray FeedAll(GeneratorModel &model, const QByteArray &bytes) {
    QByteArray replies;
    for (char b : bytes)
        replies += model.Feed(quint8(b));
    return replies;
}

// Most significant byte first: 0x0100144F with checksum 0x6A becomes 01 00 14 4F 6A.
QByteArray WordBytes(const ConfigWord &w) {
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char(quint8(w.word >> shift)));
    bytes.append(char(w.checksum));
    return bytes;
}

// 1 + 21 × 5 = 106 bytes in all.
QByteArray Flash(const ConfigWord (&words)[GeneratorModel::ConfigWords]) {
    QByteArray bytes(1, char(GeneratorModel::FlashConfigCommand));
    for (const ConfigWord &w : words)
        bytes += WordBytes(w);
    return bytes;
}

QByteArray ReadRequest(quint16 address) {
    const quint8 high = quint8(address >> 8), low = quint8(address);
    QByteArray bytes;
    bytes.append(char(GeneratorModel::ReadConfigCommand));
    bytes.append(char(high));
    bytes.append(char(low));
    bytes.append(char(GeneratorModel::ReadConfigCommand ^ high ^ low));
    return bytes;
}

} // namespace

class TestGeneratorModel : public QObject {
    Q_OBJECT

private slots:
    void flashThenReadBack() {
        GeneratorModel model;
        QCOMPARE(FeedAll(model, ReadRequest(0)), QByteArray("R\xFF\xFF\xFF\xFF!", 6));

        // One "R" answers the command byte, and one "!" follows each accepted word.
        QCOMPARE(FeedAll(model, Flash(Example)), "R" + QByteArray(21, '!'));
        QVERIFY(model.ClockConfigFlashed());
        for (int i = 0; i < GeneratorModel::ConfigWords; ++i)
            QCOMPARE(model.ClockConfiguration()[i], Example[i].word);

        QCOMPARE(FeedAll(model, ReadRequest(0)), QByteArray("R\x01\x00\x14\x4F!", 6));
        QCOMPARE(FeedAll(model, ReadRequest(18)), QByteArray("R\x07\x27\x0E\x00!", 6));
        // An address past the configuration reads as erased flash.
        QCOMPARE(FeedAll(model, ReadRequest(0x0100)), QByteArray("R\xFF\xFF\xFF\xFF!", 6));
        // A request with a bad checksum gets no answer, and the next one is served.
        QByteArray bad = ReadRequest(0);
        // A zero check byte no longer matches the XOR, so the model stays silent.
        bad[3] = 0x00;
        QCOMPARE(FeedAll(model, bad), QByteArray());
        QCOMPARE(FeedAll(model, ReadRequest(0)).size(), 6);
    }

    void damagedFlashIsNotStored_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("badChecksum");
        QTest::newRow("header checksum without command byte") << 0 << true;
        QTest::newRow("word 5 checksum") << 5 << true;
        QTest::newRow("check word") << 20 << false;
    }
    void damagedFlashIsNotStored() {
        QFETCH(int, word);
        QFETCH(bool, badChecksum);
        ConfigWord words[GeneratorModel::ConfigWords];
        std::copy(std::begin(Example), std::end(Example), words);
        if (badChecksum) {
            // For word 0, XOR with the command byte gives the checksum that leaves the command
            // byte out; for other words the lowest bit is flipped.
            words[word].checksum ^= word == 0 ? GeneratorModel::FlashConfigCommand : 0x01;
        } else {
            // Flipping bit 0 of both the word and its checksum keeps that word's checksum
            // consistent, so only the check word can reject the frame.
            words[word].word ^= 1; // consistent checksum byte, wrong check word
            words[word].checksum ^= 1;
        }
        GeneratorModel model;
        // Sends up to and including the damaged word, 1 + 5 × (word + 1) bytes, which is 31 for
        // word 5. Only the undamaged words before it earn a "!".
        QCOMPARE(FeedAll(model, Flash(words).left(1 + 5 * (word + 1))),
                 "R" + QByteArray(word, '!'));
        QVERIFY(!model.ClockConfigFlashed());
        QCOMPARE(model.ClockConfiguration()[0], GeneratorModel::ErasedWord);
        QVERIFY(!model.InFrame());
        // The check byte 0x0B is 0x0F XOR 0x04; the model takes this fresh frame after the
        // rejection.
        QCOMPARE(FeedAll(model, QByteArray("\x0F\x04\x0B", 3)), QByteArray("R!"));
    }

    void corruptedFrameIsNotAcknowledged() {
        GeneratorModel model;
        // 0x03 ^ 0x01 ^ 0xF4 is 0xF6, so 0xF7 gets only "R" and register 3 stays unset. The frame
        // with 0xF6 then stores 0x01F4, which is 500.
        QCOMPARE(FeedAll(model, QByteArray("\x03\x01\xF4\xF7", 4)), QByteArray("R"));
        QVERIFY(!model.Register(3));
        QCOMPARE(FeedAll(model, QByteArray("\x03\x01\xF4\xF6", 4)), QByteArray("R!"));
        QCOMPARE(model.Register(3), std::optional<qint32>(500));
    }
};

VELTRANE_TEST(TestGeneratorModel)

#include "tst_GeneratorModel.moc"
