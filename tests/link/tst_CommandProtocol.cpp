/*
 * Tests CommandProtocol, which sends register values to a generator, and RegisterCache, which
 * keeps a value per command byte with valid and pending marks and a last-result flag. A frame is
 * the command byte, which the generator answers with 'R', then the value's low bytes, most
 * significant first, as many as the command's data length. A checksum follows, which the generator
 * answers with '!'. A failed attempt restarts from the command byte, up to three attempts.
 * SendPending sends pending slots and clears their marks, and SendAll sends every valid slot; both
 * stop at the first failure, and cacheless overloads send a given list and report which slots the
 * generator took. Reply filters on MemoryPort drop or replace replies and reset the model to act
 * as a generator that missed a byte.
 */
#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "platform/RuleViolation.h"
#include "sim/GeneratorModel.h"
#include "sim/MemoryPort.h"
#include "tests/common/TestRegistry.h"

#include <QTest>

namespace {

// A generator, the in-memory port in front of it, and the link on top.
struct Link {
    // Members are built in declaration order, so model, port and cache exist before protocol takes
    // references to port and cache.
    GeneratorModel model;
    MemoryPort port{model};
    RegisterCache cache;
    CommandProtocol protocol{port, cache};

    // The generator never answers this command byte: the attempt times out.
    void SilenceCommand(quint8 command) {
        // Reset makes the model forget the command byte, as if it never arrived, so each attempt
        // for this command fails at the 'R' stage while other commands are still answered.
        port.ReplyFilter = [this, command](quint8 sent, const QByteArray &reply) {
            if (sent == command && reply.startsWith('R')) {
                model.Reset();
                return QByteArray();
            }
            return reply;
        };
    }
};

// Each int is truncated to a char, so only values from 0 to 255 give the intended byte.
QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray result;
    for (int b : bytes)
        result.append(char(b));
    return result;
}

} // namespace

class TestCommandProtocol : public QObject {
    Q_OBJECT

private slots:
    void frameOnTheWire_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("sent");

        // The checksum is the XOR of the command byte and the data bytes: 0x03 ^ 0x01 ^ 0xF4 =
        // 0xF6. Only the low bytes of the value travel, so 300 in one byte goes as 0x2C and -1 in
        // two bytes as 0xFF 0xFF. Command 0 sends its byte alone, with no data or checksum, and
        // still gets "R!".
        QTest::newRow("two bytes") << 3 << 500 << Bytes({0x03, 0x01, 0xF4, 0xF6});
        QTest::newRow("four bytes") << 1 << 1000000 << Bytes({0x01, 0x00, 0x0F, 0x42, 0x40, 0x0C});
        QTest::newRow("one byte") << 15 << 4 << Bytes({0x0F, 0x04, 0x0B});
        QTest::newRow("negative") << 4 << -1 << Bytes({0x04, 0xFF, 0xFF, 0x04});
        QTest::newRow("wider than length") << 10 << 300 << Bytes({0x0A, 0x2C, 0x26});
        QTest::newRow("command 0") << 0 << 99 << Bytes({0x00});
        QTest::newRow("DC value") << 18 << -2048 << Bytes({0x12, 0xF8, 0x00, 0xEA});
        QTest::newRow("sweep step")
            << 8 << int(0x80000001) << Bytes({0x08, 0x80, 0x00, 0x00, 0x01, 0x89});
    }
    void frameOnTheWire() {
        QFETCH(int, command);
        QFETCH(int, value);
        QFETCH(QByteArray, sent);
        Link link;
        // After an acknowledged send the cache holds the full value, the slot is valid and not
        // pending, and the model counts one acknowledged frame.
        QVERIFY(link.protocol.SendCommand(quint8(command), value));
        QCOMPARE(link.port.Sent(), sent);
        QCOMPARE(link.port.Replies(), QByteArray("R!"));
        QVERIFY(link.cache.LastResult());
        QCOMPARE(link.cache.GetCommandValue(quint8(command)), value);
        QVERIFY(!link.cache.IsCommandPending(quint8(command)));
        QCOMPARE(link.model.AcknowledgedFrames(), 1);
    }

    void handshake_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("replies");
        // The checksum is 0x20 ^ 0x01 = 0x21; entering yields 'L' after "R!", and leaving yields
        // 'U'.
        QTest::newRow("enter") << 1 << Bytes({0x20, 0x01, 0x21}) << QByteArray("R!L");
        QTest::newRow("leave") << 0 << Bytes({0x20, 0x00, 0x20}) << QByteArray("R!U");
    }
    void handshake() {
        QFETCH(int, mode);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, replies);
        Link link;
        QVERIFY(link.protocol.Handshake(quint8(mode)));
        QCOMPARE(link.port.Sent(), sent);
        QCOMPARE(link.port.Replies(), replies);
        QVERIFY(link.cache.LastResult());
        QCOMPARE(link.model.LinkEntered(), mode == 1);
        // A successful handshake leaves none of the 256 slots valid.
        for (int command = 0; command < 256; ++command)
            QVERIFY(!link.cache.IsCommandValid(quint8(command)));
    }

    void handshakeTakesEitherAnswer_data() {
        QTest::addColumn<char>("answer");
        QTest::addColumn<bool>("result");
        QTest::newRow("L") << 'L' << true;
        QTest::newRow("U") << 'U' << true;
        QTest::newRow("other") << 'X' << false;
    }
    void handshakeTakesEitherAnswer() {
        QFETCH(char, answer);
        QFETCH(bool, result);
        Link link;
        link.port.ReplyFilter = [answer](quint8, QByteArray reply) {
            // Only the two-byte reply is touched, and its second byte, where 'L' or 'U' stands, is
            // replaced.
            if (reply.size() == 2)
                reply[1] = answer;
            return reply;
        };
        QCOMPARE(link.protocol.Handshake(1), result);
        // 'L' and 'U' are both accepted whatever the mode, while any other answer fails all three
        // attempts, each restarting with 0x20. The checksum is 0x21 and the data byte 0x01, so the
        // count of 0x20 equals the number of attempts.
        QCOMPARE(link.port.Sent().count(char(0x20)), result ? 1 : 3);
    }

    // A wrong or missing reply fails the attempt; the next one starts with the command byte.
    void retries_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("result");
        // 900 is 0x0384, and the checksum is 0x05 ^ 0x03 ^ 0x84 = 0x82.
        const QByteArray frame = Bytes({0x05, 0x03, 0x84, 0x82});
        // With "!R" the first 'R' becomes '!', so that attempt ends after the command byte and the
        // second sends the whole frame.
        QTest::newRow("ack instead of ready") << "!R" << Bytes({0x05}) + frame << true;
        QTest::newRow("no ready once") << "-R" << Bytes({0x05}) + frame << true;
        QTest::newRow("no ack once") << "-!" << frame + frame << true;
        QTest::newRow("wrong ack once") << "?!" << frame + frame << true;
        QTest::newRow("never ready") << "-R*" << Bytes({0x05, 0x05, 0x05}) << false;
        QTest::newRow("never ack") << "-!*" << frame + frame + frame << false;
    }
    void retries() {
        QFETCH(QString, fault);
        QFETCH(QByteArray, sent);
        QFETCH(bool, result);
        // fault: replacement ('-' drops it), the reply it hits, '*' for every attempt.
        const char replacement = fault[0].toLatin1();
        const char target = fault[1].toLatin1();
        const bool always = fault.endsWith('*');
        Link link;
        int hits = 0;
        link.port.ReplyFilter = [&](quint8, QByteArray reply) {
            // Without '*' only the first reply starting with target is changed, and later ones
            // pass untouched.
            if (!reply.startsWith(target) || (!always && hits > 0))
                return reply;
            ++hits;
            if (target == 'R')
                link.model.Reset(); // the generator never saw this command byte
            return replacement == '-' ? QByteArray() : QByteArray(1, replacement);
        };
        // Starting the flag at the opposite of the expected result shows that SendCommand sets it
        // either way.
        link.cache.SetLastResult(!result);
        QCOMPARE(link.protocol.SendCommand(5, 900), result);
        QCOMPARE(link.port.Sent(), sent);
        QCOMPARE(link.cache.LastResult(), result);
    }

    void sendPendingStopsAtFirstFailure() {
        Link link;
        // StoreCommandValue marks each of these slots valid and pending.
        for (int command : {1, 5, 18})
            link.cache.StoreCommandValue(quint8(command), 1000 + command);
        link.cache.SetCommandValue(3, 7); // valid, not pending: never sent here
        link.SilenceCommand(5);
        link.cache.SetLastResult(true);

        // Pending slots go out in ascending command order. Slot 1 is acknowledged, slot 5 fails
        // after three sends of its command byte, and slot 18 is not tried.
        QVERIFY(!link.protocol.SendPending());
        QVERIFY(!link.cache.LastResult());
        // 1001 is 0x000003E9 in four bytes, and the checksum is 0x01 ^ 0x03 ^ 0xE9 = 0xEB.
        QCOMPARE(link.port.Sent(), Bytes({0x01, 0x00, 0x00, 0x03, 0xE9, 0xEB, 0x05, 0x05, 0x05}));
        QVERIFY(!link.cache.IsCommandPending(1));
        QVERIFY(link.cache.IsCommandPending(5));
        QVERIFY(link.cache.IsCommandPending(18));

        // The marks kept are sent by the next call once the generator answers again.
        link.port.ReplyFilter = nullptr;
        link.port.ClearLog();
        QVERIFY(link.protocol.SendPending());
        // Slot 1 lost its mark in the first pass, so this pass begins with 5.
        QCOMPARE(link.port.Sent().at(0), char(0x05));
        QVERIFY(!link.cache.IsCommandPending(5));
        QVERIFY(!link.cache.IsCommandPending(18));
        QCOMPARE(link.model.Register(18), std::optional<qint32>(1018));
        // Slot 3 was only set, never stored, so no send reached the model.
        QVERIFY(!link.model.Register(3));
    }

    // A rule broken further on leaves the slots acknowledged before it without their marks.
    void sendPendingClearsMarksBeforeARuleBroken() {
        Link link;
        link.cache.StoreCommandValue(1, 1001);
        link.cache.StoreCommandValue(40, 7);
        // Command 40 is unknown to the protocol; the exception comes after slot 1 has been sent
        // and its mark cleared.
        QVERIFY_THROWS_EXCEPTION(ERuleViolation, link.protocol.SendPending());
        QVERIFY(!link.cache.IsCommandPending(1));
        QVERIFY(link.cache.IsCommandPending(40));
        QCOMPARE(link.model.Register(1), std::optional<qint32>(1001));
    }

    // Without a cache the protocol sends the slot values it is handed, in their order, and tells
    // which of them the generator took: those before the first failure, also when a later one
    // breaks a rule. The closed port and the last-result flag follow the sends from a cache.
    void batchTellsAcknowledged_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QList<int>>("batch"); // each command with the value 1000 + command
        QTest::addColumn<int>("silenced");     // a command the generator never answers, or -1
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QList<int>>("acknowledged");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("lastResult"); // the flag was false before
        QTest::addColumn<bool>("violation");
        const QList<int> batch{18, 1, 5};
        // 1018 is 0x03FA, giving checksum 0x12 ^ 0x03 ^ 0xFA = 0xEB; f5 carries 1005 = 0x03ED,
        // giving 0x05 ^ 0x03 ^ 0xED = 0xEB.
        const QByteArray f18 = Bytes({0x12, 0x03, 0xFA, 0xEB});
        const QByteArray f1 = Bytes({0x01, 0x00, 0x00, 0x03, 0xE9, 0xEB});
        const QByteArray f5 = Bytes({0x05, 0x03, 0xED, 0xEB});
        for (const QString operation : {"SendPending", "SendAll"}) {
            const QByteArray op = operation.toLatin1() + ", ";
            // The frames follow the list order 18, 1, 5, not ascending command order.
            QTest::newRow(op + "all taken") << operation << true << batch << -1 << f18 + f1 + f5
                                            << batch << true << true << false;
            QTest::newRow(op + "second unanswered")
                << operation << true << batch << 1 << f18 + Bytes({0x01, 0x01, 0x01})
                << QList<int>{18} << false << false << false;
            QTest::newRow(op + "first unanswered")
                << operation << true << batch << 18 << Bytes({0x12, 0x12, 0x12}) << QList<int>{}
                << false << false << false;
            // The flag is the acknowledged slot's: the broken rule changes nothing.
            QTest::newRow(op + "rule broken")
                << operation << true << QList<int>{18, 40, 5} << -1 << f18 + Bytes({0x28})
                << QList<int>{18} << false << true << true;
            QTest::newRow(op + "nothing") << operation << true << QList<int>{} << -1 << QByteArray()
                                          << QList<int>{} << true << true << false;
        }
        // With the port closed neither operation sends a byte; SendPending still returns true and
        // leaves the flag false, while SendAll returns false.
        QTest::newRow("SendPending, closed")
            << "SendPending" << false << batch << -1 << QByteArray() << QList<int>{} << true
            << false << false;
        QTest::newRow("SendAll, closed") << "SendAll" << false << batch << -1 << QByteArray()
                                         << QList<int>{} << false << false << false;
    }
    void batchTellsAcknowledged() {
        QFETCH(QString, operation);
        QFETCH(bool, open);
        QFETCH(QList<int>, batch);
        QFETCH(int, silenced);
        QFETCH(QByteArray, sent);
        QFETCH(QList<int>, acknowledged);
        QFETCH(bool, result);
        QFETCH(bool, lastResult);
        QFETCH(bool, violation);
        GeneratorModel model;
        MemoryPort port{model};
        port.SetOpen(open);
        CommandProtocol protocol{port};
        if (silenced >= 0) {
            // Same silencing as Link::SilenceCommand, here for a protocol with no cache.
            port.ReplyFilter = [&model, silenced](quint8 sent, const QByteArray &reply) {
                if (sent == quint8(silenced) && reply.startsWith('R')) {
                    model.Reset();
                    return QByteArray();
                }
                return reply;
            };
        }
        QList<TSlotValue> values;
        for (int command : batch)
            values.append({quint8(command), 1000 + command, quint32(command)});
        QList<TSlotValue> taken;
        // Starting from the opposite of the expected result makes an outcome that was never
        // assigned fail the comparison.
        bool outcome = !result;
        bool raised = false;
        try {
            outcome = operation == "SendAll" ? protocol.SendAll(values, taken)
                                             : protocol.SendPending(values, taken);
        } catch (const ERuleViolation &e) {
            QCOMPARE(e.Message(), QString("Unknown command"));
            raised = true;
        }
        QCOMPARE(raised, violation);
        if (!violation)
            QCOMPARE(outcome, result);
        QCOMPARE(port.Sent(), sent);
        QList<int> takenCommands;
        for (const TSlotValue &slot : taken) {
            takenCommands.append(slot.Command);
            // The slot comes back as it went, generation and all.
            QCOMPARE(slot.Value, 1000 + slot.Command);
            QCOMPARE(slot.Generation, quint32(slot.Command));
            // Each slot reported as taken must also have reached the model's register.
            QCOMPARE(model.Register(slot.Command), std::optional<qint32>(slot.Value));
        }
        QCOMPARE(takenCommands, acknowledged);
        QCOMPARE(protocol.LastResult(), lastResult);
    }

    void sendAllKeepsPendingMarks() {
        Link link;
        link.cache.StoreCommandValue(16, 1);
        link.cache.SetCommandValue(2, 123456);
        link.cache.StoreCommandValue(0, 0);
        // SendAll sends every valid slot in ascending command order, pending or not: 0 alone, 2 in
        // four bytes (123456 is 0x0001E240, checksum 0x02 ^ 0x00 ^ 0x01 ^ 0xE2 ^ 0x40 = 0xA1), and
        // 16 in one byte (checksum 0x10 ^ 0x01 = 0x11).
        QVERIFY(link.protocol.SendAll());
        QCOMPARE(link.port.Sent(),
                 Bytes({0x00, 0x02, 0x00, 0x01, 0xE2, 0x40, 0xA1, 0x10, 0x01, 0x11}));
        // SendAll leaves the marks as they were: 16 and 0 stay pending, and 2 was never pending.
        QVERIFY(link.cache.IsCommandPending(16));
        QVERIFY(link.cache.IsCommandPending(0));
        QVERIFY(!link.cache.IsCommandPending(2));

        link.port.ClearLog();
        link.SilenceCommand(2);
        QVERIFY(!link.protocol.SendAll());
        // Slot 0 goes through, then the three attempts for slot 2 fail and slot 16 is not tried.
        QCOMPARE(link.port.Sent(), Bytes({0x00, 0x02, 0x02, 0x02}));
        QVERIFY(!link.cache.LastResult());
    }

    // What each operation leaves in the last-result flag, starting from either value.
    void lastResult_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("after");
        for (bool before : {false, true}) {
            const QByteArray b = before ? " (was true)" : " (was false)";
            QTest::newRow("SendCommand closed" + b)
                << "SendCommand" << false << before << false << before;
            QTest::newRow("Handshake closed" + b)
                << "Handshake" << false << before << false << before;
            // With the port closed, SendCommand and Handshake fail and keep the flag, SendAll
            // fails and clears it, and SendPending reports success and keeps it.
            QTest::newRow("SendAll closed" + b) << "SendAll" << false << before << false << false;
            QTest::newRow("SendPending closed" + b)
                << "SendPending" << false << before << true << before;
            QTest::newRow("SendCommand open" + b)
                << "SendCommand" << true << before << true << true;
            QTest::newRow("Handshake open" + b) << "Handshake" << true << before << true << true;
            QTest::newRow("SendAll open" + b) << "SendAll" << true << before << true << true;
            // A new Link has no pending slot, so SendPending sends nothing, succeeds and sets the
            // flag.
            QTest::newRow("SendPending open, none" + b)
                << "SendPending" << true << before << true << true;
        }
    }
    void lastResult() {
        QFETCH(QString, operation);
        QFETCH(bool, open);
        QFETCH(bool, before);
        QFETCH(bool, result);
        QFETCH(bool, after);
        Link link;
        link.port.SetOpen(open);
        link.cache.SetLastResult(before);
        bool outcome = false;
        if (operation == "SendCommand")
            outcome = link.protocol.SendCommand(6, 450);
        else if (operation == "Handshake")
            outcome = link.protocol.Handshake(1);
        else if (operation == "SendAll")
            outcome = link.protocol.SendAll();
        else
            outcome = link.protocol.SendPending();
        QCOMPARE(outcome, result);
        QCOMPARE(link.cache.LastResult(), after);
        // A closed port must not see a single byte.
        if (!open)
            QVERIFY(link.port.Sent().isEmpty());
    }

    void sendCommandWithPortClosedStillStores() {
        Link link;
        link.port.SetOpen(false);
        link.cache.StoreCommandValue(7, 1);
        // With the port closed the value still lands in the cache, and slot 7 keeps the pending
        // mark from the earlier store.
        QVERIFY(!link.protocol.SendCommand(7, 250));
        QCOMPARE(link.cache.GetCommandValue(7), 250);
        QVERIFY(link.cache.IsCommandPending(7));
        // A slot first reached through a failed SendCommand becomes valid but not pending.
        QVERIFY(!link.protocol.SendCommand(8, 3));
        QVERIFY(link.cache.IsCommandValid(8));
        QVERIFY(!link.cache.IsCommandPending(8));
    }

    void unknownCommandRaisedOnlyAfterReady() {
        Link link;
        link.cache.SetLastResult(true);
        link.cache.StoreCommandValue(40, 7);
        try {
            // Command 40 gets its 'R', then the call throws because the command is unknown. Only
            // 0x28 was sent, the cached value and its pending mark stay, and the flag is not
            // touched.
            link.protocol.SendPending();
            QFAIL("no exception");
        } catch (const ERuleViolation &e) {
            QCOMPARE(e.Message(), QString("Unknown command"));
            QCOMPARE(QByteArray(e.what()), QByteArray("Unknown command"));
        }
        QCOMPARE(link.port.Sent(), Bytes({0x28}));
        QCOMPARE(link.cache.GetCommandValue(40), 7);
        QVERIFY(link.cache.IsCommandPending(40));
        QVERIFY(link.cache.LastResult());

        // Without "R" the attempts just fail.
        Link silent;
        silent.SilenceCommand(40);
        // Without 'R' no exception is thrown: each of the three attempts sends only 0x28 and
        // fails, yet the value is cached.
        QVERIFY(!silent.protocol.SendCommand(40, 7));
        QCOMPARE(silent.port.Sent(), Bytes({0x28, 0x28, 0x28}));
        QCOMPARE(silent.cache.GetCommandValue(40), 7);
    }

    void dataLengthsMatchTheGenerator() {
        for (int command = 0; command < 256; ++command) {
            if (command == 0x30 || command == 0x31)
                continue; // the clock transfer has frames of its own
            // The protocol's data length must match the model's for every other command byte.
            QCOMPARE(CommandProtocol::DataLength(quint8(command)),
                     GeneratorModel::DataLength(quint8(command)));
        }
        // Command 19 is unknown, and command 32 (0x20, the handshake) carries one byte.
        QCOMPARE(CommandProtocol::DataLength(19), std::nullopt);
        QCOMPARE(CommandProtocol::DataLength(32), std::optional<int>(1));
    }
};

class TestRegisterCache : public QObject {
    Q_OBJECT

private slots:
    void newCacheHasNoData() {
        // A new cache has the flag false and every slot invalid and not pending, and reading any
        // slot throws ERuleViolation.
        RegisterCache cache;
        QVERIFY(!cache.LastResult());
        for (int command = 0; command < 256; ++command) {
            QVERIFY(!cache.IsCommandValid(quint8(command)));
            QVERIFY(!cache.IsCommandPending(quint8(command)));
            QVERIFY_THROWS_EXCEPTION(ERuleViolation, cache.GetCommandValue(quint8(command)));
        }
        try {
            cache.GetCommandValue(255);
        } catch (const ERuleViolation &e) {
            QCOMPARE(e.Message(), QString("This command has no initialized data."));
        }
    }

    void slotTransitions() {
        RegisterCache cache;
        // SetCommandValue makes a slot valid without a pending mark.
        cache.SetCommandValue(0, 5);
        QVERIFY(cache.IsCommandValid(0));
        QVERIFY(!cache.IsCommandPending(0));

        cache.StoreCommandValue(0, 5); // the same value still has to be sent
        QVERIFY(cache.IsCommandPending(0));
        cache.SetCommandValue(0, 6); // pending stays
        QVERIFY(cache.IsCommandPending(0));
        QCOMPARE(cache.GetCommandValue(0), 6);
        // ClearPending drops only the mark; the value stays valid.
        cache.ClearPending(0);
        QVERIFY(!cache.IsCommandPending(0));
        QVERIFY(cache.IsCommandValid(0));

        cache.StoreCommandValue(10, 300); // stored whole, though one byte travels
        QCOMPARE(cache.GetCommandValue(10), 300);
        // Slot 255 with -1 covers the top command byte and a negative value, while its neighbour
        // 254 stays invalid.
        cache.StoreCommandValue(255, -1);
        QCOMPARE(cache.GetCommandValue(255), -1);
        QVERIFY(!cache.IsCommandValid(254));
    }
};

VELTRANE_TEST(TestCommandProtocol)
VELTRANE_TEST(TestRegisterCache)

#include "tst_CommandProtocol.moc"
