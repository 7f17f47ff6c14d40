// The port a run goes to, the panel's INI file seen from the tool, and the reason given for a
// port that does not open.

#include "ctl/PortChoice.h"
#include "platform/ComDrv32.h"
#include "platform/IniFiles.h"
#include "tests/common/Files.h"
#include "tests/common/TestRegistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Calls ChoosePort, PanelIniPathFor and OpenRefusal directly, with no simulator or process
// involved.
class TestPortChoice : public QObject {
    Q_OBJECT

private slots:
    // COMn through section "Ports" as the panel resolves it; without --port the panel's choice.
    void portOfARun_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("given"); // null: no --port
        QTest::addColumn<int>("comPort");
        QTest::addColumn<QString>("device"); // empty: the system's name for the port
        QTest::addColumn<QString>("refusal");
        // COM2 maps to a device; COM4's entry is a single space.
        const QByteArray ports = "[Ports]\nCOM2=/bench/adapter\nCOM4= \n";
        // With no INI file the tool falls back to COM1 and the system's default path.
        QTest::newRow("no file") << QByteArray() << QString() << 1 << ""
                                 << "";
        // Port is zero-based: Port=1 gives COM2, which resolves through Ports to /bench/adapter.
        QTest::newRow("panel's choice")
            << "[Connection]\nPort=1\n" + ports << QString() << 2 << "/bench/adapter"
            << "";
        // A stored Port of 99 is clamped to the highest port, 16.
        QTest::newRow("panel's choice clamped")
            << QByteArray("[Connection]\nPort=99\n") << QString() << 16 << ""
            << "";
        // Lower case "com2" is accepted.
        QTest::newRow("named COM port") << ports << "com2" << 2 << "/bench/adapter"
                                        << "";
        // COM4's blank entry falls back to the system's default path.
        QTest::newRow("blank device") << ports << "COM4" << 4 << ""
                                      << "";
        // A path that is not a COM name is used as the device itself, with ComPort 1.
        QTest::newRow("device") << ports << "/bench/other" << 1 << "/bench/other"
                                << "";
        // Refused targets have no ComPort; the 0 is unused.
        QTest::newRow("no COM17") << ports << "COM17" << 0 << ""
                                  << "COM1 to COM16, not COM17";
        QTest::newRow("no COM0") << ports << "COM0" << 0 << ""
                                 << "COM1 to COM16";
        // An empty string is not null, so it counts as a --port given with nothing after it.
        QTest::newRow("empty") << ports << "" << 0 << ""
                               << "--port needs";
    }
    void portOfARun() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, given);
        QFETCH(int, comPort);
        QFETCH(QString, device);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        // The no-file row writes nothing, so TIniFile points at a missing file.
        if (!ini.isEmpty())
            WriteBytes(path, ini);

        // A null given maps to nullopt, meaning --port was absent.
        const TParsed<TLinkTarget> target =
            ChoosePort(given.isNull() ? std::nullopt : std::optional(given), TIniFile(path));

        if (!refusal.isEmpty()) {
            QVERIFY(!target);
            QVERIFY2(target.Error.contains(refusal), qPrintable(target.Error));
            return;
        }
        QVERIFY2(target, qPrintable(target.Error));
        const QString expected =
            device.isEmpty() ? TCommPortDriver::DefaultDevicePath(comPort) : device;
        QCOMPARE(target->ComPort, comPort);
        QCOMPARE(target->Device, expected);
        // The display name carries the resolved device path.
        QVERIFY(target->Name.contains(expected));
    }

    // The panel's file from where the tool is installed beside the panel.
    void panelIniFile_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("beside");
        QTest::newRow("build folder") << "build/panel" << true;
        QTest::newRow("installed") << "usr/local/bin" << false;
    }
    void panelIniFile() {
        QFETCH(QString, folder);
        QFETCH(bool, beside);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(folder));
        // Only the folder is created; the tool file itself does not have to exist.
        const QString tool = QDir(dir.filePath(folder)).filePath("veltrane-ctl");
        const QString config = dir.filePath("config/veltrane");

        // The build-folder row expects the INI file beside the tool, the installed row expects it
        // under the config folder.
        QCOMPARE(PanelIniPathFor(tool, config),
                 QDir(beside ? dir.filePath(folder) : config).filePath("veltrane.ini"));
    }

    // Why a port did not open: the device is missing, another program holds it, or the
    // system's own words.
    void reasonOfARefusal_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << false << int(QSerialPort::DeviceNotFoundError)
                                 << "there is no such device";
        // Even with UnknownError, a path that does not exist is reported as missing.
        QTest::newRow("missing, as the system tells")
            << false << int(QSerialPort::UnknownError) << "there is no such device";
        QTest::newRow("locked by another program")
            << true << int(QSerialPort::PermissionError) << "another program holds it";
        // When the device exists and the error is not a permission error, the system's text passed
        // in is used as the reason.
        QTest::newRow("no serial port") << true << int(QSerialPort::UnsupportedOperationError)
                                        << "Inappropriate ioctl for device";
    }
    void reasonOfARefusal() {
        QFETCH(bool, exists);
        QFETCH(int, error);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString device = dir.filePath("adapter");
        // An empty file makes the path exist.
        if (exists)
            WriteBytes(device, "");
        const QString text = OpenRefusal(device, QSerialPort::SerialPortError(error),
                                         "Inappropriate ioctl for device");
        QVERIFY2(text.startsWith(reason), qPrintable(text));
    }
};

VELTRANE_TEST(TestPortChoice)

#include "tst_PortChoice.moc"
