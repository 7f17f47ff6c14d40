/*
 * Checks the clock's scale factors against fixed values. The expected ScaleFactors(clock)[i], for
 * a clock in MHz, equal floor(2^48 · 10^i / (clock · 10^9)). At 300 MHz, for example, F1 is 2^48 ·
 * 10 / (3 · 10^11) = 9382.49, giving 9382. CalcScaleFactor is checked directly, up to its top end.
 */
#include "clock/ClockArithmetic.h"
#include "tests/common/TestRegistry.h"

#include <QTest>

class TestClockArithmetic : public QObject {
    Q_OBJECT

private slots:
    void scaleFactors_data() {
        QTest::addColumn<qint64>("clock");
        QTest::addColumn<int>("index");
        QTest::addColumn<quint64>("factor");
        const quint64 at300[] = {938,         9382,         93824,        938249,
                                 9382499,     93824992,     938249922,    9382499223,
                                 93824992236, 938249922368, 9382499223688};
        for (int i = 0; i < 11; ++i)
            QTest::addRow("300 MHz F%d", i) << qint64(300) << i << at300[i];
        // F10 at 300 MHz is 2^48 / 30, whose hex digits repeat.
        QTest::newRow("300 MHz F10 hex") << qint64(300) << 10 << 0x088888888888ull;
        QTest::newRow("5 MHz F0") << qint64(5) << 0 << 56294ull;
        // At 5 MHz, 10^10 / (5 · 10^9) is exactly 2, so p = 2k, where the factor tops out at 2^49
        // − 1.
        QTest::newRow("5 MHz F10 is P = 2K") << qint64(5) << 10 << (quint64(1) << 49) - 1;
        QTest::newRow("200 MHz F0") << qint64(200) << 0 << 1407ull;
        QTest::newRow("200 MHz F3") << qint64(200) << 3 << 1407374ull;
        QTest::newRow("200 MHz F10") << qint64(200) << 10 << 14073748835532ull;
    }
    void scaleFactors() {
        QFETCH(qint64, clock);
        QFETCH(int, index);
        QFETCH(quint64, factor);
        QCOMPARE(ScaleFactors(clock)[index], factor);
    }

    // The first 49 bits of p / k, the first weighing 1: floor(2^48 p / k) below p = 2k.
    void calcScaleFactor_data() {
        QTest::addColumn<quint64>("p");
        QTest::addColumn<quint64>("k");
        QTest::addColumn<quint64>("factor");
        const quint64 one = quint64(1) << 48;
        QTest::newRow("equal") << 7ull << 7ull << one;
        QTest::newRow("half") << 1ull << 2ull << one / 2;
        QTest::newRow("a third") << 1ull << 3ull << one / 3;
        // 2^49 - 2^48 / k, truncated: 938.25 below 2^49.
        QTest::newRow("just under 2k")
            << 2 * 300000000000ull - 1 << 300000000000ull << 2 * one - 939;
        // p = 2k would need 2^49, one bit more than the 49 kept, so the result is 2^49 − 1 with
        // all 49 bits set.
        QTest::newRow("2k, all ones") << 2 * 300000000000ull << 300000000000ull << 2 * one - 1;
    }
    void calcScaleFactor() {
        QFETCH(quint64, p);
        QFETCH(quint64, k);
        QFETCH(quint64, factor);
        QCOMPARE(CalcScaleFactor(p, k), factor);
    }
};

VELTRANE_TEST(TestClockArithmetic)

#include "tst_ClockArithmetic.moc"
