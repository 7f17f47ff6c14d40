#include "link/ClockTransfer.h"
#include "sim/GeneratorModel.h"
#include "sim/MemoryPort.h"
#include "tests/common/TestRegistry.h"

#include <QTest>

namespace {

// 20 MHz crystal, PLL x15 in use, AD9854ASQ: a DDS clock of 300 MHz.
TClockConfig WorkedExample() {
    TClockConfig config;
    config.ChipVariant = ChipAD9854ASQ;
    config.Crystal = 20;
    config.PllControl = 0x4F;
    config.MaxOutput = 120000000;
    config.Second = 0;
    config.Factors = {938,       9382,       93824,       938249,       9382499,      93824992,
                      938249922, 9382499223, 93824992236, 938249922368, 9382499223688};
    return config;
}

// The worked example's words and the checksum byte after each.
const QList<QPair<quint32, quint8>> WorkedExampleWire = {
    {0x0100144F, 0x6A}, {0x00000000, 0x00}, {0x03AA0000, 0xA9}, {0x000024A6, 0x82},
    {0x00000001, 0x01}, {0x6E800000, 0xEE}, {0x000E5109, 0x56}, {0x0000008F, 0x8F},
    {0x2A630000, 0x49}, {0x0597A7E0, 0xD5}, {0x000037EC, 0xDB}, {0x8EC20002, 0x4E},
    {0x2F3D9397, 0x16}, {0x0015D867, 0xAA}, {0xC3EC00DA, 0xF5}, {0x740DA740, 0x9E},
    {0x08888888, 0x80}, {0x888855AA, 0xFF}, {0x07270E00, 0x2E}, {0x00000000, 0x00},
    {0xD2FCCE28, 0xC8}};

QByteArray WordOnTheWire(quint32 word, quint8 checksum) {
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char(quint8(word >> shift)));
    return bytes.append(char(checksum));
}

QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray result;
    for (int b : bytes)
        result.append(char(b));
    return result;
}

struct Generator {
    GeneratorModel model;
    MemoryPort port{model};
};

} // namespace

class TestClockTransfer : public QObject {
    Q_OBJECT

private slots:
    void workedExampleOnTheWire_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<quint8>("checksum");
        for (int i = 0; i < WorkedExampleWire.size(); ++i)
            QTest::addRow("word %d", i)
                << i << WorkedExampleWire[i].first << WorkedExampleWire[i].second;
    }
    void workedExampleOnTheWire() {
        QFETCH(int, word);
        QFETCH(quint32, value);
        QFETCH(quint8, checksum);
        Generator generator;
        QVERIFY(FlashClockConfig(generator.port, WorkedExample()));
        QCOMPARE(generator.port.Sent().mid(1 + 5 * word, 5), WordOnTheWire(value, checksum));
        QCOMPARE(generator.model.ClockConfiguration()[word], value);
    }

    void workedExampleWhole() {
        Generator generator;
        QVERIFY(FlashClockConfig(generator.port, WorkedExample()));
        QByteArray expected(1, char(FlashConfigCommand));
        for (const auto &[word, checksum] : WorkedExampleWire)
            expected += WordOnTheWire(word, checksum);
        QCOMPARE(generator.port.Sent().size(), 106);
        QCOMPARE(generator.port.Sent(), expected);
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
        QCOMPARE(ClockWordChecksum(0, true), quint8(0x30));
        QCOMPARE(ClockWordChecksum(0, false), quint8(0x00));
        QCOMPARE(ClockWordChecksum(0x12345678, false), quint8(0x12 ^ 0x34 ^ 0x56 ^ 0x78));
    }

    // Only the low 48 bits of a factor travel: 2^49 - 1 goes as 48 one bits.
    void factorsCutTo48Bits() {
        TScaleFactors factors{};
        factors[0] = 0xFFFF000000000001ull;
        factors[10] = (quint64(1) << 49) - 1;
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
        generator.port.ReplyFilter = [&](quint8, const QByteArray &answer) {
            if (answer.isEmpty())
                return answer;
            return replies++ == word + 1 ? reply : answer;
        };
        QVERIFY(!FlashClockConfig(generator.port, WorkedExample()));
        const int sent = 1 + 5 * (word + 1);
        QCOMPARE(generator.port.Sent().size(), sent);
        QCOMPARE(generator.port.Sent(), FlashedBytes().left(sent));
        // Only a lost last reply leaves a configuration the generator took.
        QCOMPARE(generator.model.ClockConfigFlashed(), word == 20);
    }

    void linkDown() {
        Generator generator;
        generator.port.SetOpen(false);
        QVERIFY(!FlashClockConfig(generator.port, WorkedExample()));
        QVERIFY(generator.port.Sent().isEmpty());
    }

    void readConfigWordRequest_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<quint32>("value");
        QTest::newRow("header") << 0 << Bytes({0x31, 0x00, 0x00, 0x31}) << 0x0100144Fu;
        QTest::newRow("word 18") << 18 << Bytes({0x31, 0x00, 0x12, 0x23}) << 120000000u;
        QTest::newRow("beyond the words")
            << 0x0102 << Bytes({0x31, 0x01, 0x02, 0x32}) << GeneratorModel::ErasedWord;
    }
    void readConfigWordRequest() {
        QFETCH(int, address);
        QFETCH(QByteArray, request);
        QFETCH(quint32, value);
        Generator generator;
        QVERIFY(FlashClockConfig(generator.port, WorkedExample()));
        generator.port.ClearLog();
        QCOMPARE(ReadConfigWord(generator.port, quint16(address)), std::optional<quint32>(value));
        QCOMPARE(generator.port.Sent(), request);
        QCOMPARE(generator.port.Replies().size(), 6);
    }

    // The framing bytes are not checked; a reply that does not come whole is no value.
    void readConfigWordReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("received");
        QTest::newRow("other framing") << Bytes({'x', 1, 0, 0x14, 0x4F, 'y'}) << true << 6;
        QTest::newRow("last byte missing") << Bytes({'R', 1, 0, 0x14, 0x4F}) << false << 5;
        QTest::newRow("silent") << QByteArray() << false << 0;
    }
    void readConfigWordReply() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, whole);
        QFETCH(int, received);
        Generator generator;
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

private:
    static QByteArray FlashedBytes() {
        QByteArray bytes(1, char(FlashConfigCommand));
        for (const auto &[word, checksum] : WorkedExampleWire)
            bytes += WordOnTheWire(word, checksum);
        return bytes;
    }
};

VELTRANE_TEST(TestClockTransfer)

#include "tst_ClockTransfer.moc"
