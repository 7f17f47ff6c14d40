// The link on a serial line that loses, damages and delays replies, on a virtual clock: what the
// protocol calls acknowledged must be what the generator holds.

#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "sim/VirtualLine.h"
#include "tests/common/TestRegistry.h"

#include <QTest>
#include <random>

namespace {

qint64 OnTheWire(quint8 command, qint32 value) {
    return GeneratorModel::Carried(command, value);
}

struct Line {
    GeneratorModel model;
    std::mt19937 random;
    VirtualLine port;
    RegisterCache cache;
    CommandProtocol protocol{port, cache};

    Line(const LineFaults &faults, quint32 seed)
        : random(seed), port(model, faults, [this] {
              return std::uniform_real_distribution<double>(0, 1)(random);
          }) {}
    // Fault decisions taken in turn from a list, then none.
    explicit Line(const LineFaults &faults, QList<double> decisions)
        : port(model, faults, [decisions]() mutable {
              return decisions.isEmpty() ? 0.999 : decisions.takeFirst();
          }) {}

    // "" when the generator holds the value; else what it holds.
    QString Holds(quint8 command, qint32 value) const {
        const std::optional<qint32> held = model.Register(command);
        if (held && OnTheWire(command, *held) == OnTheWire(command, value))
            return QString();
        return QStringLiteral("command %1 sent %2, generator holds %3")
            .arg(command)
            .arg(OnTheWire(command, value))
            .arg(held ? QString::number(OnTheWire(command, *held)) : QStringLiteral("nothing"));
    }
};

} // namespace

class TestFaultyLine : public QObject {
    Q_OBJECT

private slots:
    void acknowledgedValueIsHeld_data() {
        QTest::addColumn<int>("lateMin");
        QTest::addColumn<int>("lateMax");
        QTest::addColumn<double>("lateShare");
        QTest::addColumn<double>("corrupt");
        QTest::newRow("every reply 1.2 to 2.5 s late") << 1200 << 2500 << 1.0 << 0.0;
        QTest::newRow("half the replies 1.2 to 2.5 s late") << 1200 << 2500 << 0.5 << 0.0;
        QTest::newRow("replies 2.5 s late") << 2500 << 2500 << 0.5 << 0.0;
        QTest::newRow("late and corrupted replies") << 1000 << 2500 << 0.3 << 0.2;
        QTest::newRow("corrupted replies") << 0 << 0 << 0.0 << 0.3;
    }
    void acknowledgedValueIsHeld() {
        QFETCH(int, lateMin);
        QFETCH(int, lateMax);
        QFETCH(double, lateShare);
        QFETCH(double, corrupt);
        LineFaults faults;
        faults.lateMinMs = lateMin;
        faults.lateMaxMs = lateMax;
        faults.lateShare = lateShare;
        faults.corruptShare = corrupt;
        // Commands of every width; 17 alternates between 0 and 17, whose frames mix up best.
        const quint8 commands[] = {17, 3, 1, 15, 18, 0, 8, 17};
        for (quint32 seed = 1; seed <= 8; ++seed) {
            Line line(faults, seed);
            std::mt19937 values(seed);
            for (int call = 0; call < 24; ++call) {
                const quint8 command = commands[call % std::size(commands)];
                const qint32 value = command == 17 ? (call % 2) * 17 : qint32(values());
                if (line.protocol.SendCommand(command, value))
                    QVERIFY2(line.Holds(command, value).isEmpty(),
                             qPrintable(QString("seed %1, call %2: ").arg(seed).arg(call) +
                                        line.Holds(command, value)));
                if (call % 3 == 0)
                    line.port.Idle(200); // a timer tick between calls
            }
        }
    }

    // Command 0 has no check byte: its "R!" comes in one go, and a damaged "R" leaves its "!"
    // waiting for the next attempt.
    void sendAllAfterDamagedReadyOfSlot0() {
        LineFaults faults;
        faults.corruptShare = 0.5;
        faults.faultFrames = 1;
        // First frame: "R" damaged (XOR 0x80), "!" intact.
        Line line(faults, QList<double>{0.0, 0.5, 0.9});
        const QList<QPair<quint8, qint32>> values = {{0, 0},       {17, 0}, {3, 500},
                                                     {1, 1000000}, {15, 4}, {18, -2048}};
        for (const auto &[command, value] : values)
            line.cache.SetCommandValue(command, value);
        QVERIFY(line.protocol.SendAll());
        for (const auto &[command, value] : values)
            QVERIFY2(line.Holds(command, value).isEmpty(), qPrintable(line.Holds(command, value)));
    }
};

VELTRANE_TEST(TestFaultyLine)

#include "tst_FaultyLine.moc"
