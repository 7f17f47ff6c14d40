/*
 * Tests TIniFile, the INI path helpers and the date-time text functions by writing exact bytes
 * into temporary folders, opening them through the code under test, and comparing what is read and
 * the bytes that get rewritten. Most TIniFile cases follow one order: write a file, open it, read,
 * write values, then either call UpdateFile or let the object leave its scope so its pending
 * writes reach the disk, and compare the file. MessageRecorder diverts message boxes so that a
 * failure while writing at destruction can be checked without a window. The date-time rows each
 * change the process-wide default QLocale, and the C locale is restored after the last row.
 */
#include "platform/DateTimeText.h"
#include "platform/IniFiles.h"
#include "platform/IniPath.h"
#include "platform/MessageBox.h"
#include "platform/RuleViolation.h"
#include "tests/common/Files.h"
#include "tests/common/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Decodes the whole file as UTF-8 and returns a marker instead when any sequence is ill-formed, so
// a rewrite that produced Windows-1252 or UTF-16 bytes fails the comparison visibly rather than
// being compared as replacement characters.
QString ReadUtf8(const QString &path) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(ReadBytes(path));
    return utf8.hasError() ? QStringLiteral("<not UTF-8>") : text;
}

// FF FE is the UTF-16 little-endian byte-order mark, which the encoder does not add itself, so it
// is prepended to the encoded text.
QByteArray Utf16WithBom(const QString &text) {
    return "\xFF\xFE" + QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(text));
}

// Records message boxes instead of showing them.
struct MessageRecorder {
    // Message texts in the order they were shown.
    QStringList texts;
    // The recorder is installed as the member is initialized and keeps the function it replaced,
    // so recorders nest and each restores the one before it.
    TMessageBoxFunction previous = SetMessageBoxFunction(
        [this](QWidget *, const QString &, const QString &text) { texts << text; });
    // Putting the previous function back keeps later tests from writing into a recorder that no
    // longer exists.
    ~MessageRecorder() { SetMessageBoxFunction(previous); }
};

// A settings file as the program wrote it on a Windows machine in a Western code page: CRLF,
// names in any case, comments, a bare header, and a description with the euro sign (0x80).
const QByteArray WindowsFile = "; Veltrane settings\r\n"
                               "[connection]\r\n"
                               "port=3\r\n"
                               "AUTOCONNECT = 0\r\n"
                               "\r\n"
                               "[Main]\r\n"
                               "P1=1000000\r\n"
                               "p15=0x2\r\n"
                               "SectionName=Messger\xE4t \x80 5\r\n"
                               "Created=01.03.2006 12:45:00\r\n"
                               "; the memories follow\r\n"
                               "\r\n"
                               "[Section0]\r\n"
                               "SectionName=\"Lab A, \"bench\" 3\"\r\n"
                               "Note = a, b, c \r\n"
                               "[Section1]\r\n"
                               "[General]\r\n"
                               "ColorSet=2\r\n"
                               "[Tools]\r\n"
                               "Path=C:\\Program Files\\Veltrane\\%TEMP%\r\n"
                               "no key here\r\n";

} // namespace

// Each slot builds its own file in a fresh QTemporaryDir, so no case sees another's file.
class TestIniFiles : public QObject {
    Q_OBJECT

private slots:
    // Names match in any case ("Connection" finds "[connection]", "AutoConnect" finds
    // "AUTOCONNECT"), blanks around '=' and at line ends are trimmed, one outer pair of quotes is
    // removed while inner quotes stay, and backslashes and %TEMP% come back as written.
    void windowsFileReadAndRewrittenAsItWas() {
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        WriteBytes(path, WindowsFile);
        {
            TIniFile ini(path);
            QCOMPARE(ini.ReadInteger("Connection", "Port", 0), 3);
            QCOMPARE(ini.ReadBool("Connection", "AutoConnect", true), false);
            QCOMPARE(ini.ReadInteger("MAIN", "P15", 0), 2);
            QCOMPARE(ini.ReadString("Main", "SectionName", ""), u"Messgerät € 5"_qs);
            QCOMPARE(ini.ReadString("Section0", "SectionName", ""), QString("Lab A, \"bench\" 3"));
            QCOMPARE(ini.ReadString("Section0", "Note", ""), QString("a, b, c"));
            QCOMPARE(ini.ReadString("Tools", "Path", ""),
                     QString("C:\\Program Files\\Veltrane\\%TEMP%"));
            // Sections come in file order and keep the spelling they have in the file; ReadSection
            // returns only key names, skipping comments and blank lines.
            QCOMPARE(ini.ReadSections(), QStringList({"connection", "Main", "Section0", "Section1",
                                                      "General", "Tools"}));
            QCOMPARE(ini.ReadSection("main"), QStringList({"P1", "p15", "SectionName", "Created"}));
            // A header with no key under it does not count as an existing section.
            QVERIFY(!ini.SectionExists("Section1"));

            // Port is rewritten on its own line and keeps its lowercase name; P2 lands after the
            // last key of Main, ahead of the comment that follows it; ColorSet is written with the
            // value it already has; Section1 gets its first key right under its header.
            ini.WriteInteger("CONNECTION", "Port", 5);
            ini.WriteInteger("Main", "P2", 42);
            ini.WriteInteger("General", "ColorSet", 2);
            ini.WriteString("Section1", "SectionName", "Scope");
            ini.UpdateFile();
        }
        // Latin-1 but for the euro sign, the one byte of the file where Windows-1252 differs.
        QString expected = QString::fromLatin1(WindowsFile).replace(QChar(0x80), u'€');
        // The rewrite is read as UTF-8: CRLF, comments, blank lines and the line without '=' all
        // survive, but ä and € are now stored as UTF-8 sequences.
        expected.replace("port=3\r\n", "port=5\r\n");
        expected.replace("Created=01.03.2006 12:45:00\r\n",
                         "Created=01.03.2006 12:45:00\r\nP2=42\r\n");
        expected.replace("[Section1]\r\n", "[Section1]\r\nSectionName=Scope\r\n");
        QCOMPARE(ReadUtf8(path), expected);

        // Rewriting what is there changes no byte.
        const QByteArray written = ReadBytes(path);
        {
            TIniFile ini(path);
            // Writing the values already held, with keys named in another case, must leave every
            // byte alone, so an equal write changes neither the value nor the spelling of the key.
            ini.WriteInteger("connection", "PORT", 5);
            ini.WriteString("Main", "SectionName", ini.ReadString("Main", "SectionName", ""));
        }
        QCOMPARE(ReadBytes(path), written);
    }

    // An optional sign, blanks around the number, one pair of quotes and a 0x or 0X prefix are
    // accepted; hex is taken as a 32-bit pattern, so 0xFFFFFFFF reads -1. Anything out of the int
    // range, partly numeric or not a whole number gives the default, -99 here.
    void readInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "12" << 12;
        QTest::newRow("negative") << "-3" << -3;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("blanks") << "  42  " << 42;
        QTest::newRow("hex") << "0x10" << 16;
        QTest::newRow("hex upper") << "0X1f" << 31;
        QTest::newRow("hex all bits") << "0xFFFFFFFF" << -1;
        QTest::newRow("quoted") << "\"5\"" << 5;
        QTest::newRow("largest") << "2147483647" << 2147483647;
        QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
        QTest::newRow("too large") << "2147483648" << -99;
        QTest::newRow("hex too long") << "0x100000000" << -99;
        QTest::newRow("bare 0x") << "0x" << -99;
        QTest::newRow("word") << "no" << -99;
        QTest::newRow("empty") << "" << -99;
        QTest::newRow("fraction") << "1.5" << -99;
        QTest::newRow("trailing text") << "12abc" << -99;
        QTest::newRow("hex bad digit") << "0x1G" << -99;
    }
    void readInteger() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.ini");
        // A file of one section with K holding the row's text, with LF line ends and written as
        // UTF-8.
        WriteBytes(path, ("[S]\nK=" + text + "\n").toUtf8());
        const TIniFile ini(path);
        QCOMPARE(ini.ReadInteger("S", "K", -99), value);
        // ReadBool follows ReadInteger: the default when the text is no number, otherwise true for
        // any value but 0. "0x10" reads 16 and so true; "no" is no number and gives the default
        // true.
        QCOMPARE(ini.ReadBool("S", "K", true), value == -99 ? true : value != 0);
        QCOMPARE(ini.ReadInteger("S", "Missing", -99), -99);
    }

    // What is written reads back as it was, whatever it holds.
    void stringsReadBackAsWritten_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "Bench 2"
                               << "Bench 2";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("quoted") << "\"Test\""
                                << "\"Test\"";
        QTest::newRow("single quoted") << "'x'"
                                       << "'x'";
        QTest::newRow("surrounding blanks") << "  a  "
                                            << "  a  ";
        QTest::newRow("equals and semicolon") << "a=b; c"
                                              << "a=b; c";
        QTest::newRow("section header text") << "[Connection]"
                                             << "[Connection]";
        QTest::newRow("non-Latin") << u"Ωμέγα 測試"_qs << u"Ωμέγα 測試"_qs;
        // A line break would start a line of its own: a key or a section of its own.
        QTest::newRow("line break") << "a\r\n[Connection]\nPort=9"
                                    << "a [Connection] Port=9";
    }
    // Main is written first and Connection second, so that is the order of the sections; Port must
    // still read 1, so no value may leak into a line or a section of its own. In the line-break
    // row CR LF and a lone LF each turn into one blank.
    void stringsReadBackAsWritten() {
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.ini");
        {
            TIniFile ini(path);
            ini.WriteString("Main", "SectionName", value);
            ini.WriteInteger("Connection", "Port", 1);
        }
        const TIniFile ini(path);
        QCOMPARE(ini.ReadString("Main", "SectionName", "default"), readBack);
        QCOMPARE(ini.ReadSections(), QStringList({"Main", "Connection"}));
        QCOMPARE(ini.ReadInteger("Connection", "Port", 0), 1);
    }

    // Covers a key above the first section, a section holding only a comment, an empty value, one
    // section name appearing twice in different case, and a last line with no line end.
    void sectionsAndKeys() {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.ini");
        WriteBytes(path, "Stray=1\n"
                         "[Empty]\n"
                         "; only a comment\n"
                         "[Blank]\n"
                         "Description=\n"
                         "[Twice]\n"
                         "K=first\n"
                         "[twice]\n"
                         "K=second\n"
                         "Other=2\n"
                         "[Last]\n"
                         "K=1"); // no line end at the end
        TIniFile ini(path);
        // A section with nothing but a comment under it does not exist, while one whose key has an
        // empty value does.
        QVERIFY(!ini.SectionExists("Empty"));
        QVERIFY(!ini.SectionExists("Nowhere"));
        QVERIFY(ini.SectionExists("blank"));
        QVERIFY(ini.ValueExists("Blank", "description"));
        QCOMPARE(ini.ReadString("Blank", "Description", "default"), QString());
        QVERIFY(!ini.ValueExists("Empty", "Stray")); // keys above the first section belong to none
        // As Windows reads it, the first section of a name is the one.
        QCOMPARE(ini.ReadString("TWICE", "K", ""), QString("first"));
        // Other is only in the second "[twice]", which reads never look at.
        QVERIFY(!ini.ValueExists("Twice", "Other"));

        // The key for Empty goes directly under its header, ahead of the comment; K2 follows the
        // last line, which first gets its missing line end; the new section goes at the end after
        // one blank line. The file's LF line ends are kept throughout.
        ini.WriteString("Empty", "K", "new");
        ini.WriteString("Last", "K2", "2");
        ini.WriteString("Fresh", "K", "3");
        ini.UpdateFile();
        QCOMPARE(ReadBytes(path), QByteArray("Stray=1\n"
                                             "[Empty]\n"
                                             "K=new\n"
                                             "; only a comment\n"
                                             "[Blank]\n"
                                             "Description=\n"
                                             "[Twice]\n"
                                             "K=first\n"
                                             "[twice]\n"
                                             "K=second\n"
                                             "Other=2\n"
                                             "[Last]\n"
                                             "K=1\n"
                                             "K2=2\n"
                                             "\n"
                                             "[Fresh]\n"
                                             "K=3\n"));
    }

    void failedWriteLeavesFileWhole_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only file") << "read-only";
        QTest::newRow("no such folder") << "no folder";
    }
    // A read-only file and a folder that does not exist must both make UpdateFile throw, leave the
    // file as it was (or absent), clear the pending writes and leave no temporary file in the
    // folder.
    void failedWriteLeavesFileWhole() {
        QFETCH(QString, fault);
        QTemporaryDir dir;
        QString path = dir.filePath("veltrane.ini");
        const QByteArray old = "[Main]\r\nP1=5\r\nSectionName=Old\r\n";
        if (fault == "read-only") {
            WriteBytes(path, old);
            // Dropping the owner's write permission is what makes the later write fail.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
        } else {
            path = dir.filePath("gone/veltrane.ini");
        }
        TIniFile ini(path);
        ini.WriteInteger("Main", "P1", 6);
        ini.WriteString("Main", "SectionName", "New");
        try {
            ini.UpdateFile();
            QFAIL("no exception");
        } catch (const ERuleViolation &e) {
            // The message carries the path in the platform's own separators.
            QCOMPARE(e.Message(), "Unable to write to " + QDir::toNativeSeparators(path));
        }
        QCOMPARE(ReadBytes(path), fault == "read-only" ? old : QByteArray());
        QVERIFY(!ini.HasPendingWrites());                 // reported once, not again when ini goes
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), // no temporary file left behind
                 fault == "read-only" ? QStringList{"veltrane.ini"} : QStringList{});
    }

    // Both objects load the file while it is still empty. The second's UpdateFile must merge its
    // write into the file as the first left it; writing out its own stale copy would lose Port=2.
    void writesGoOntoTheFileAsItIsNow() {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.ini");
        TIniFile first(path);
        TIniFile second(path);
        first.WriteInteger("Connection", "Port", 2);
        first.UpdateFile();
        second.WriteInteger("General", "ColorSet", 1);
        second.UpdateFile();
        const TIniFile ini(path);
        QCOMPARE(ini.ReadInteger("Connection", "Port", 0), 2);
        QCOMPARE(ini.ReadInteger("General", "ColorSet", 0), 1);
    }

    // Writes left when the object goes reach the file; a failure is shown, never raised.
    void writesLeftAtTheEnd() {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.ini");
        MessageRecorder messages;
        {
            // No UpdateFile is called: leaving the scope writes the file. A new file gets LF line
            // ends, and false is stored as 0.
            TIniFile ini(path);
            ini.WriteBool("Connection", "AutoConnect", false);
        }
        QCOMPARE(ReadUtf8(path), QString("[Connection]\nAutoConnect=0\n"));
        QVERIFY(messages.texts.isEmpty());

        const QString unwritable = dir.filePath("gone/x.ini");
        {
            // The same failure at destruction is shown through the message-box function with the
            // same text as the exception, and is not thrown.
            TIniFile ini(unwritable);
            ini.WriteBool("Connection", "AutoConnect", false);
        }
        QCOMPARE(messages.texts,
                 QStringList{"Unable to write to " + QDir::toNativeSeparators(unwritable)});
    }

    // Each row gives the bytes of a file, the text SectionName must read, and how a rewrite must
    // begin. A UTF-8 byte-order mark is kept; a UTF-16 file is rewritten in a byte form that
    // begins with "[Main]" itself, not with FF FE.
    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("startOfRewrite");
        QTest::newRow("UTF-8") << QByteArray("[Main]\nSectionName=Gr\xC3\xB6\xC3\x9F"
                                             "e\n")
                               << u"Größe"_qs << QByteArray("[Main]");
        QTest::newRow("UTF-8 with BOM")
            << QByteArray("\xEF\xBB\xBF[Main]\nSectionName=\xE2\x82\xAC\n") << u"€"_qs
            << QByteArray("\xEF\xBB\xBF[Main]");
        QTest::newRow("Windows-1252") << QByteArray("[Main]\nSectionName=\x93Gr\xF6\xDF"
                                                    "e\x94\n")
                                      << u"“Größe”"_qs << QByteArray("[Main]");
        QTest::newRow("UTF-16 with BOM")
            << Utf16WithBom(u"[Main]\nSectionName=€\n"_qs) << u"€"_qs << QByteArray("[Main]");
        // A last line without its end, ending in a byte that starts a UTF-8 sequence.
        QTest::newRow("Windows-1252, letter at the end")
            << QByteArray("[Main]\r\nSectionName=Caf\xE9") << u"Café"_qs << QByteArray("[Main]");
        // 0xF4 starts a four-byte UTF-8 sequence and 0xC2 a two-byte one; cut off by the end of
        // the file, both must still make the file read as Windows-1252.
        QTest::newRow("Windows-1252, 0xF4 at the end")
            << QByteArray("[Main]\r\nSectionName=H\xF4") << u"Hô"_qs << QByteArray("[Main]");
        QTest::newRow("Windows-1252, 0xC2 at the end")
            << QByteArray("[Main]\r\nSectionName=\xC2") << u"Â"_qs << QByteArray("[Main]");
        // Ill-formed UTF-16 reads as the replacement character, as every reader of it should.
        QTest::newRow("UTF-16, unpaired surrogate")
            << Utf16WithBom(u"[Main]\nSectionName=A"_qs + QChar(0xD800) + u"B\n"_qs)
            << u"A\uFFFDB"_qs << QByteArray("[Main]");
        QTest::newRow("UTF-16, unpaired surrogate at the end")
            << Utf16WithBom(u"[Main]\nSectionName=A"_qs + QChar(0xD800)) << u"A\uFFFD"_qs
            << QByteArray("[Main]");
        // The header still names Main although a replacement character follows its closing
        // bracket.
        QTest::newRow("UTF-16, unpaired low surrogate in the header")
            << Utf16WithBom(u"[Main]"_qs + QChar(0xDC00) + u"\nSectionName=x\n"_qs) << u"x"_qs
            << QByteArray("[Main]");
        // Only the first mark is taken as the byte-order mark; the second neither hides the header
        // nor is dropped when the file is rewritten.
        QTest::newRow("doubled byte-order mark")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[Main]\nSectionName=x\n") << u"x"_qs
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[Main]");
    }
    // Round 1 reads the file as given and rewrites it; rounds 2 and 3 read that rewrite. P1 counts
    // the rounds, so round 2 reads 1 and round 3 reads 2, which shows that every write reached the
    // file.
    void encodings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, description);
        QFETCH(QByteArray, startOfRewrite);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.ini");
        WriteBytes(path, bytes);
        {
            TIniFile ini(path);
            QCOMPARE(ini.ReadString("Main", "SectionName", ""), description);
            ini.WriteInteger("Main", "P1", 1);
        }
        QVERIFY(ReadBytes(path).startsWith(startOfRewrite));
        // Each further read and rewrite keeps the text as it is.
        for (int round = 2; round <= 3; ++round) {
            TIniFile ini(path);
            QCOMPARE(ini.ReadString("Main", "SectionName", ""), description);
            QCOMPARE(ini.ReadInteger("Main", "P1", 0), round - 1);
            ini.WriteInteger("Main", "P1", round);
        }
        QVERIFY(ReadBytes(path).startsWith(startOfRewrite));
    }

    // ".EXE" in any case is replaced by ".ini", and a file with no suffix gets ".ini" added; in
    // "veltrane-1.2" the dot stays and ".ini" is appended.
    void iniPath() {
        QCOMPARE(IniPathBeside("/opt/veltrane/veltrane"), QString("/opt/veltrane/veltrane.ini"));
        QCOMPARE(IniPathBeside("C:/Veltrane/Veltrane.EXE"), QString("C:/Veltrane/Veltrane.ini"));
        QCOMPARE(IniPathBeside("/opt/veltrane/veltrane-1.2"),
                 QString("/opt/veltrane/veltrane-1.2.ini"));

        QTemporaryDir dir;
        const QString config = dir.filePath("config/veltrane");
        // A program folder that takes new files keeps the file beside the program.
        QCOMPARE(ChooseIniPath(dir.filePath("veltrane"), config), dir.filePath("veltrane.ini"));
        // A folder that takes no new files sends the file to the configuration folder.
        QCOMPARE(ChooseIniPath(dir.filePath("readonly/veltrane"), config),
                 QDir(config).filePath("veltrane.ini"));
        // Picking the configuration folder also creates it.
        QVERIFY(QFileInfo(config).isDir());
    }
};

// Every row sets the default locale before converting, so the results depend on no state left by
// an earlier row.
class TestDateTimeText : public QObject {
    Q_OBJECT

private slots:
    // Each row changes the process-wide default locale, so it is set back once all rows have run.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // The text is the locale's short date followed by the time with seconds, with AM or PM in a
    // 12-hour locale; the year always has four digits.
    void textBothWays_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        const QDateTime quarterPastNoon(QDate(2006, 3, 1), QTime(12, 45, 0));
        QTest::newRow("German") << "de_DE" << quarterPastNoon << "01.03.2006 12:45:00";
        QTest::newRow("US") << "en_US" << quarterPastNoon << "3/1/2006 12:45:00 PM";
        QTest::newRow("British") << "en_GB" << quarterPastNoon << "01/03/2006 12:45:00";
        // Midnight is the date alone; a two-digit year would come back in 1924.
        QTest::newRow("midnight") << "en_US" << QDateTime(QDate(2024, 2, 29), QTime(0, 0))
                                  << "2/29/2024";
        // ZeroDateTime comes out as a date alone, which by the midnight rule means its time is
        // midnight.
        QTest::newRow("zero date") << "de_DE" << ZeroDateTime() << "30.12.1899";
        QTest::newRow("last second") << "de_DE" << QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59))
                                     << "31.12.2030 23:59:59";
    }
    void textBothWays() {
        QFETCH(QString, locale);
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(DateTimeToStr(value), text);
        // The text must convert back to the same QDateTime, time of day included.
        QCOMPARE(StrToDateTime(text), std::optional<QDateTime>(value));
    }

    void unreadableText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("word") << "de_DE"
                              << "yesterday";
        QTest::newRow("empty") << "de_DE"
                               << "";
        QTest::newRow("other locale") << "de_DE"
                                      << "3/1/2006 12:45:00 PM";
        QTest::newRow("no such day") << "de_DE"
                                     << "30.02.2006";
    }
    // Text that does not fit the default locale's form gives no value rather than a guess: a US
    // date under German settings is refused, and 30 February does not roll over into March.
    void unreadableText() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(StrToDateTime(text), std::nullopt);
    }
};

// Registers both test classes of this file with the shared test registry.
VELTRANE_TEST(TestIniFiles)
VELTRANE_TEST(TestDateTimeText)

#include "tst_IniFiles.moc"
