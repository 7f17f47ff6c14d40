#include "platform/IniPath.h"
#include "tests/common/Files.h"
#include "tests/common/TestRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Where the program keeps its INI file, for a program run where it was built and for one
// installed into a prefix.
class TestIniPath : public QObject {
    Q_OBJECT

private slots:
    void placeOfTheFile_data() {
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<bool>("beside");
        QTest::newRow("build folder") << "build/panel" << true;
        QTest::newRow("portable copy") << "Veltrane" << true;
        // Installed: even where the user may write into the prefix (root, ~/.local), the bin
        // folder holds programs, not their settings.
        QTest::newRow("prefix bin") << "usr/local/bin" << false;
        QTest::newRow("user's bin") << "home/.local/bin" << false;
        QTest::newRow("BIN on Windows") << "Veltrane/BIN" << false;
        QTest::newRow("bin in a program's name") << "opt/binaries" << true;
    }
    void placeOfTheFile() {
        QFETCH(QString, programFolder);
        QFETCH(bool, beside);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(programFolder));
        const QString program = QDir(dir.filePath(programFolder)).filePath("veltrane");
        const QString config = dir.filePath("config/veltrane");

        const QString chosen = ChooseIniPath(program, config);

        QCOMPARE(chosen, beside ? QDir(dir.filePath(programFolder)).filePath("veltrane.ini")
                                : QDir(config).filePath("veltrane.ini"));
        QVERIFY(QFileInfo(QFileInfo(chosen).path()).isDir());
    }

    // Settings left beside an installed program are carried into the user's folder once; a
    // file the user already has there is kept.
    void fileBesideAnInstalledProgramCarriedOver() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("usr/bin"));
        const QString program = dir.filePath("usr/bin/veltrane");
        const QString config = dir.filePath("config/veltrane");
        WriteBytes(dir.filePath("usr/bin/veltrane.ini"), "[Connection]\nPort=3\n");

        const QString chosen = ChooseIniPath(program, config);
        QCOMPARE(ReadBytes(chosen), QByteArray("[Connection]\nPort=3\n"));

        WriteBytes(chosen, "[Connection]\nPort=5\n");
        QCOMPARE(ChooseIniPath(program, config), chosen);
        QCOMPARE(ReadBytes(chosen), QByteArray("[Connection]\nPort=5\n"));
    }
};

VELTRANE_TEST(TestIniPath)
#include "tst_IniPath.moc"
