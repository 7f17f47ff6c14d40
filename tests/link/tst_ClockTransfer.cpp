/*
 * Checks the flash transfer of a clock configuration and the single-word read-back against an
 * in-memory generator. A reference configuration is flashed through MemoryPort into
 * GeneratorModel. The bytes the port logged are compared with a fixed wire image: one command
 * byte, then 21 words of four bytes each, most significant first, each followed by a checksum
 * byte. The generator answers with one 'R' and then one '!' per word. Reply filters on the port
 * drop or replace chosen replies to show that the transfer stops at the first bad one, and further
 * cases cover the header encoding, the checksums, the 48-bit cut of the scale factors, and the
 * framing of the read request and its reply.
 */
#include "link/ClockTransfer.h"
#include "sim/GeneratorModel.h"
#include "sim/MemoryPort.h"
#include "tests/common/TestRegistry.h"

#include <QTest>

namespace {

// 20 MHz crystal, PLL x15 in use, AD9854ASQ: a DDS clock of 300 MHz.
TClockConfig ReferenceConfig() {
    // The expected bytes in ReferenceWire are tied to these field values, so changing any of them
    // changes the words every reference test compares.
    TClockConfig config;
    config.ChipVariant = ChipAD9854ASQ;
    config.Crystal = 20;
    config.PllControl = 0x4F;
    config.MaxOutput = 120000000;
    config.Second = 0;
    // Eleven factors; only the low 48 bits of each go out, as factorsCutTo48Bits shows.
    config.Factors = {938,       9382,       93824,       938249,       9382499,      93824992,
                      938249922, 9382499223, 93824992236, 938249922368, 9382499223688};
    return config;
}

// The reference configuration on the wire: each word, most significant byte first, and its
// checksum.
const char *const ReferenceWire[] = {
    "0100144F 6A", "00000000 00", "03AA0000 A9", "000024A6 82", "00000001 01", "6E800000 EE",
    "000E5109 56", "0000008F 8F", "2A630000 49", "0597A7E0 D5", "000037EC DB", "8EC20002 4E",
    "2F3D9397 16", "0015D867 AA", "C3EC00DA F5", "740DA740 9E", "08888888 80", "888855AA FF",
    "07270E00 2E", "00000000 00", "D2FCCE28 C8"};

// 0x30 and the 21 words with their checksums.
QByteArray ReferenceFlash() {
    // 1 + 21 × 5 = 106 bytes, the size that referenceWhole checks.
    QByteArray bytes(1, char(FlashConfigCommand));
    for (const char *word : ReferenceWire)
        bytes += QByteArray::fromHex(word);
    return bytes;
}

// model is declared first, so it is already constructed when port is built with a reference to it;
// swapping the two members would hand port an unconstructed model.
struct Generator {
    GeneratorModel model;
    MemoryPort port{model};
};

} // namespace

class TestClockTransfer : public QObject {
    Q_OBJECT

private slots:
    void referenceOnTheWire_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("wire");
        for (int i = 0; i < int(std::size(ReferenceWire)); ++i)
            QTest::addRow("word %d", i) << i << QByteArray::fromHex(ReferenceWire[i]);
    }
    // Word i starts at offset 1 + 5 × i, after the command byte; for example, word 3 occupies
    // bytes 16 to 20. The model must hold the same word, read from its first four wire bytes as a
    // big-endian number.
    void referenceOnTheWire() {
        QFETCH(int, word);
        QFETCH(QByteArray, wire);
        Generator generator;
        QVERIFY(FlashClockConfig(generator.port, ReferenceConfig()));
        QCOMPARE(generator.port.Sent().mid(1 + 5 * word, 5), wire);
        QCOMPARE(generator.model.ClockConfiguration()[word],
                 wire.left(4).toHex().toUInt(nullptr, 16));
    }

    void referenceWhole() {
        Generator generator;
        QVERIFY(FlashClockConfig(generator.port, ReferenceConfig()));
        QCOMPARE(generator.port.Sent().size(), 106);
        QCOMPARE(generator.port.Sent(), ReferenceFlash());
        // One 'R' for the command byte, then one '!' for each of the 21 words.
        QCOMPARE(generator.port.Replies(), "R" + QByteArray(21, '!'));
        QVERIFY(generator.model.ClockConfigFlashed());
    }

    void headerWordAndPllByte_data() {
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<bool>("pllInUse");
        QTest::addColumn<int>("ddsClock");
        QTest::addColumn<quint8>("control");
        QTest::newRow("x15 at 300 MHz") << 15 << true << 300 << quint8(0x4F);
        QTest::newRow("x10 at 200 MHz") << 10 << true << 200 << quint8(0x4A);
        QTest::newRow("x9 at 180 MHz") << 9 << true << 180 << quint8(0x09);
        QTest::newRow("bypassed at 20 MHz") << 15 << false << 20 << quint8(0x2F);
        QTest::newRow("crystal 300 MHz") << 4 << false << 300 << quint8(0x64);
        QTest::newRow("multiplier beyond 5 bits") << 33 << true << 100 << quint8(0x01);
    }
    void headerWordAndPllByte() {
        QFETCH(int, multiplier);
        QFETCH(bool, pllInUse);
        QFETCH(int, ddsClock);
        QFETCH(quint8, control);
        QCOMPARE(PllControlByte(multiplier, pllInUse, ddsClock), control);

        // The header puts the crystal value in bits 8 to 15 and the control byte in bits 0 to 7:
        // 250 is 0xFA, hence 0x0000FA00 | control. Decoding keeps only the low five bits of the
        // multiplier, so 33 comes back as 33 & 0x1F = 1, and an AD9854AST header must not read as
        // AD9854ASQ.
        const quint32 header = ClockHeaderWord(ChipAD9854AST, 250, control);
        QCOMPARE(header, 0x0000FA00u | control);
        const TClockHeader decoded = DecodeClockHeader(header);
        QCOMPARE(decoded.Crystal, quint16(250));
        QCOMPARE(decoded.Multiplier(), multiplier & 0x1F);
        QCOMPARE(decoded.PllBypassed(), !pllInUse);
        QVERIFY(!decoded.IsAD9854ASQ());
    }

    // Only the first word's checksum takes in the command byte.
    void checksums() {
        // The checksum is the XOR of the word's four bytes, so a zero word leaves only the command
        // byte 0x30 when the flag is set and 0x00 when it is not.
        QCOMPARE(ClockWordChecksum(0, true), quint8(0x30));
        QCOMPARE(ClockWordChecksum(0, false), quint8(0x00));
        QCOMPARE(ClockWordChecksum(0x12345678, false), quint8(0x12 ^ 0x34 ^ 0x56 ^ 0x78));
    }

    // Only the low 48 bits of a factor travel: 2^49 - 1 goes as 48 one bits.
    void factorsCutTo48Bits() {
        TScaleFactors factors{};
        factors[0] = 0xFFFF000000000001ull;
        factors[10] = (quint64(1) << 49) - 1;
        // Eleven 48-bit factors make 528 bits, 16.5 words, packed in factor order from words[0].
        // Factor 0 fills word 0 and the high half of word 1, so its value 1 lands as 0x00010000.
        // Factor 10 starts at bit 480, filling word 15 and the high half of word 16. The low half
        // of word 16 reads 0x55AA here, which no factor supplies.
        const auto words = ScaleFactorWords(factors);
        QCOMPARE(words[0], 0x00000000u);
        QCOMPARE(words[1], 0x00010000u);
        QCOMPARE(words[15], 0xFFFFFFFFu);
        QCOMPARE(words[16], 0xFFFF55AAu);
        for (int i = 2; i < 15; ++i)
            QCOMPARE(words[i], 0u);
    }

    // A missing or wrong reply ends the transfer at once: nothing of the next word goes out.
    void stopsAtFirstBadReply_data() {
        QTest::addColumn<int>("word"); // -1: the reply to the command byte
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no R") << -1 << QByteArray();
        QTest::newRow("! instead of R") << -1 << QByteArray("!");
        QTest::newRow("nothing after the header") << 0 << QByteArray();
        QTest::newRow("R after word 5") << 5 << QByteArray("R");
        QTest::newRow("? after word 17") << 17 << QByteArray("?");
        QTest::newRow("nothing after the check word") << 20 << QByteArray();
    }
    void stopsAtFirstBadReply() {
        QFETCH(int, word);
        QFETCH(QByteArray, reply);
        Generator generator;
        int replies = 0;
        // Only non-empty replies are counted. Count 0 is the 'R' after the command byte, and count
        // k + 1 is the reply to word k, so the reply numbered word + 1 is swapped for the row's
        // reply.
        generator.port.ReplyFilter = [&](quint8, const QByteArray &answer) {
            if (answer.isEmpty())
                return answer;
            return replies++ == word + 1 ? reply : answer;
        };
        QVERIFY(!FlashClockConfig(generator.port, ReferenceConfig()));
        // The command byte plus every word up to and including the one whose reply failed: word 5
        // gives 1 + 5 × 6 = 31 bytes, and word -1 gives the command byte alone.
        const int sent = 1 + 5 * (word + 1);
        QCOMPARE(generator.port.Sent().size(), sent);
        QCOMPARE(generator.port.Sent(), ReferenceFlash().left(sent));
        // Only a lost last reply leaves a configuration the generator took.
        QCOMPARE(generator.model.ClockConfigFlashed(), word == 20);
    }

    void linkDown() {
        Generator generator;
        generator.port.SetOpen(false);
        QVERIFY(!FlashClockConfig(generator.port, ReferenceConfig()));
        QVERIFY(generator.port.Sent().isEmpty());
    }

    void readConfigWordRequest_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<quint32>("value");
        // The request is 0x31, the address high byte then low byte, and their XOR: 0x31 ^ 0x00 ^
        // 0x12 = 0x23 for word 18, and 0x31 ^ 0x01 ^ 0x02 = 0x32 for 0x0102.
        QTest::newRow("header") << 0 << QByteArray::fromHex("31000031") << 0x0100144Fu;
        // Word 18 holds the MaxOutput value from ReferenceConfig.
        QTest::newRow("word 18") << 18 << QByteArray::fromHex("31001223") << 120000000u;
        QTest::newRow("beyond the words")
            << 0x0102 << QByteArray::fromHex("31010232") << GeneratorModel::ErasedWord;
    }
    void readConfigWordRequest() {
        QFETCH(int, address);
        QFETCH(QByteArray, request);
        QFETCH(quint32, value);
        Generator generator;
        QVERIFY(FlashClockConfig(generator.port, ReferenceConfig()));
        // Clearing the log leaves only the read's own traffic for the comparisons below.
        generator.port.ClearLog();
        QCOMPARE(ReadConfigWord(generator.port, quint16(address)), std::optional<quint32>(value));
        QCOMPARE(generator.port.Sent(), request);
        // A whole reply is six bytes: a leading byte, the four value bytes most significant first,
        // and a trailing byte.
        QCOMPARE(generator.port.Replies().size(), 6);
    }

    // The framing bytes are not checked; a reply that does not come whole is no value.
    void readConfigWordReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("received");
        // Any leading and trailing byte is accepted; the four middle bytes still decode to
        // 0x0100144F.
        QTest::newRow("other framing") << QByteArray("x\x01\x00\x14\x4Fy", 6) << true << 6;
        QTest::newRow("last byte missing") << QByteArray("R\x01\x00\x14\x4F", 5) << false << 5;
        QTest::newRow("silent") << QByteArray() << false << 0;
    }
    void readConfigWordReply() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, whole);
        QFETCH(int, received);
        Generator generator;
        // Every non-empty answer is replaced, so the model's own reply never reaches
        // ReadConfigWord.
        generator.port.ReplyFilter = [&](quint8, const QByteArray &answer) {
            return answer.isEmpty() ? answer : reply;
        };
        const std::optional<quint32> value = ReadConfigWord(generator.port, 0);
        QCOMPARE(value.has_value(), whole);
        if (whole)
            QCOMPARE(*value, 0x0100144Fu);
        // The first byte that does not come ends the wait.
        QCOMPARE(generator.port.Timeouts(), whole ? 0 : 1);
        QCOMPARE(generator.port.Replies().size(), received);
    }
};

VELTRANE_TEST(TestClockTransfer)

#include "tst_ClockTransfer.moc"
