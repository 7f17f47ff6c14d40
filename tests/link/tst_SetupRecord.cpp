/*
 * Checks SaveSetup and LoadSetup, which move a RegisterCache's command values to and from one
 * named INI section, together with a TSetupInfo description and creation time. The save test
 * writes over an existing section and then reads the result back into a fresh cache. The failure
 * test makes the file read-only and expects an ERuleViolation with the file and the pending marks
 * left as they were. The data-driven load test runs record variants against a cache seeded with
 * known values. The whole case runs under a German default locale, so the creation time is written
 * day first with dots.
 */
#include "link/RegisterCache.h"
#include "link/SetupRecord.h"
#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"
#include "tests/common/Files.h"
#include "tests/common/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Has no milliseconds, so it survives the text form, which stops at seconds, and compares equal
// after a round trip.
const QDateTime QuarterPastNoon(QDate(2006, 3, 1), QTime(12, 45, 0));

} // namespace

class TestSetupRecord : public QObject {
    Q_OBJECT

private slots:
    // The expected "Created" text depends on this default locale, so it must be set before any
    // test function runs and reset afterwards.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // The starting record already has P13, a description and an unknown key. The save keeps these
    // in place, blanks SectionName because the description passed is empty, and appends the new P
    // keys in ascending order with Created last.
    void saveWritesValidSlotsThenDescription() {
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        // Keys of an older record stay; the section is updated, never erased.
        WriteBytes(path, "[General]\nColorSet=2\n[Main]\nP13=5\nSectionName=Old\nExtra=x\n");
        RegisterCache cache;
        // Slots 18 and 0 are filled with StoreCommandValue and slot 1 with SetCommandValue. The
        // later checks show that only the stored ones are still pending after the save, while
        // every valid slot is written.
        cache.StoreCommandValue(18, -2048);
        cache.SetCommandValue(1, 1000000);
        cache.StoreCommandValue(0, 0);
        cache.SetCommandValue(255, 7);
        TIniFile ini(path);
        SaveSetup(ini, "Main", cache, {"", QuarterPastNoon});
        // SaveSetup flushes the file itself; nothing may be left buffered for a later UpdateFile.
        QVERIFY(!ini.HasPendingWrites());

        // Negative and zero values are written as plain decimals. P13 keeps 5 because the cache
        // never had slot 13 valid.
        QCOMPARE(ReadBytes(path), QByteArray("[General]\nColorSet=2\n"
                                             "[Main]\nP13=5\nSectionName=\nExtra=x\n"
                                             "P0=0\nP1=1000000\nP18=-2048\nP255=7\n"
                                             "Created=01.03.2006 12:45:00\n"));
        QVERIFY(cache.IsCommandPending(18));
        QVERIFY(cache.IsCommandPending(0));
        QVERIFY(!cache.IsCommandPending(1));
        QVERIFY(!cache.IsCommandValid(13));

        // Read back into a fresh cache: the same values, now all to be sent.
        RegisterCache loaded;
        TSetupInfo info;
        // The section is saved as "Main" and looked up here as "main", so the lookup ignores case.
        // The return value tells whether any command value was taken from the record.
        QVERIFY(LoadSetup(TIniFile(path), "main", loaded, info));
        for (int command : {0, 1, 18}) {
            QCOMPARE(loaded.GetCommandValue(quint8(command)),
                     cache.GetCommandValue(quint8(command)));
            // Every loaded slot comes in pending, so the next tick sends it.
            QVERIFY(loaded.IsCommandPending(quint8(command)));
        }
        QCOMPARE(loaded.GetCommandValue(13), 5);
        // SaveSetup wrote P255, yet loading does not take it.
        QVERIFY(!loaded.IsCommandValid(255)); // no such command: never loaded
        QCOMPARE(info.Description, QString());
        QCOMPARE(info.Created, QuarterPastNoon);
    }

    // The file is read-only, so the write fails. The old bytes must remain with no partial P keys,
    // and slot 1 must still be pending so it is not taken for saved.
    void recordWrittenWholeOrNotAtAll() {
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        const QByteArray old = "[Section0]\nP1=5\nSectionName=Kept\n";
        WriteBytes(path, old);
        QFile::setPermissions(path, QFile::ReadOwner);
        RegisterCache cache;
        for (int command = 1; command <= 18; ++command)
            cache.StoreCommandValue(quint8(command), command);
        TIniFile ini(path);
        QVERIFY_THROWS_EXCEPTION(ERuleViolation, SaveSetup(ini, "Section0", cache, {"New", {}}));
        QCOMPARE(ReadBytes(path), old);
        QVERIFY(cache.IsCommandPending(1));
    }

    // In slot7, -1 means command 7 keeps its seeded 99 and is not pending. An invalid created
    // means LoadSetup sets the time of loading, which is checked against a window taken around the
    // call.
    void loadSetup_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("slot7"); // -1: as it was before
        QTest::addColumn<QString>("description");
        QTest::addColumn<QDateTime>("created"); // invalid: the current date and time

        // A default QDateTime is invalid; rows that use it expect Created to be the time of
        // loading.
        const QDateTime now;
        QTest::newRow("full") << QByteArray(
                                     "P7=250\nSectionName=Bench\nCreated=01.03.2006 12:45:00")
                              << true << 250 << "Bench" << QuarterPastNoon;
        QTest::newRow("description only")
            << QByteArray("SectionName=Only") << false << -1 << "Only" << now;
        // With no keys at all, the description and the creation time stay as info held them before
        // the call.
        QTest::newRow("bare header") << QByteArray() << false << -1 << "Before" << BeforeCreated();
        // Text and empty values load as 0 and still count as found. "0x10" is read as hex, giving
        // 16.
        QTest::newRow("text value") << QByteArray("P7=abc") << true << 0 << "" << now;
        QTest::newRow("empty value") << QByteArray("P7=") << true << 0 << "" << now;
        QTest::newRow("hex value") << QByteArray("P7=0x10") << true << 16 << "" << now;
        // Numbers beyond 255 are skipped, not wrapped: 300 would wrap to 44 and 263 to 7. The test
        // checks that both 44 and 7 stay untouched.
        QTest::newRow("number beyond 255")
            << QByteArray("P300=5\nP263=5") << false << -1 << "" << now;
        // Sent on every tick, these would raise "Unknown command" or leave the link.
        QTest::newRow("commands without data")
            << QByteArray("P19=1\nP32=0\nP40=1\nP48=1") << false << -1 << "" << now;
        // A date without a time reads as midnight of that day.
        QTest::newRow("midnight") << QByteArray("P7=1\nCreated=29.02.2024") << true << 1 << ""
                                  << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
        // A time written in a form other than the locale's is not read, and it falls back to the
        // time of loading, as the empty value does.
        QTest::newRow("unreadable created")
            << QByteArray("P7=1\nCreated=3/1/2006 12:45:00 PM") << true << 1 << "" << now;
        QTest::newRow("empty created") << QByteArray("P7=1\nCreated=") << true << 1 << "" << now;
    }
    void loadSetup() {
        QFETCH(QByteArray, record);
        QFETCH(bool, found);
        QFETCH(int, slot7);
        QFETCH(QString, description);
        QFETCH(QDateTime, created);
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        // Another section follows with its own P13. Slot 13 keeping 3 proves that reading stops at
        // the end of the named section.
        WriteBytes(path, "[Main]\n" + record + "\n[Other]\nP13=9\n");

        RegisterCache cache;
        // Slot 7 is set but not pending, with 99; slot 13 is stored and pending, with 3.
        cache.SetCommandValue(7, 99);
        cache.StoreCommandValue(13, 3);
        TSetupInfo info{"Before", BeforeCreated()};
        const QDateTime before = QDateTime::currentDateTime();
        QCOMPARE(LoadSetup(TIniFile(path), "Main", cache, info), found);
        const QDateTime after = QDateTime::currentDateTime();

        QCOMPARE(cache.GetCommandValue(7), slot7 < 0 ? 99 : slot7);
        // Slot 7 is pending exactly when the record supplied a value for it.
        QCOMPARE(cache.IsCommandPending(7), slot7 >= 0);
        QCOMPARE(cache.GetCommandValue(13), 3); // not in the record: as it was
        QVERIFY(cache.IsCommandPending(13));
        // None of these commands may become valid from a record, whatever the row holds.
        for (int command : {19, 32, 40, 44, 48})
            QVERIFY(!cache.IsCommandValid(quint8(command)));
        QCOMPARE(info.Description, description);
        if (created.isValid())
            QCOMPARE(info.Created, created);
        else
            QVERIFY(info.Created >= before && info.Created <= after);
    }

private:
    // Differs from QuarterPastNoon and from any current time, so a Created left untouched can be
    // told apart.
    static QDateTime BeforeCreated() { return QDateTime(QDate(2001, 1, 1), QTime(8, 0)); }
};

VELTRANE_TEST(TestSetupRecord)

#include "tst_SetupRecord.moc"
