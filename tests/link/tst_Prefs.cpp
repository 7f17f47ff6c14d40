/*
 * Tests the connection window against an in-memory port, or against a generator process behind a
 * pty. It covers reading and writing the INI file, clamping the port index, connecting and
 * disconnecting, the order of work when the window is destroyed, the failure messages, the
 * dialog's controls and a note about permissions. Each test writes an INI file into a temporary
 * directory and builds a ConnectionUnderTest from a path and options. It then waits for the link
 * thread with WaitForLink or ConnectAndWait and checks three things: the port's event log
 * ("close", "select ...", "open"), the bytes sent, and the file. Destroying the form is what
 * writes the file, so every file check comes after the form's scope ends or after reset().
 */
#include "link/LinkPort.h"
#include "link/Prefs.h"
#include "platform/MessageBox.h"
#include "sim/GeneratorModel.h"
#include "sim/MemoryPort.h"
#include "tests/common/ConnectionUnderTest.h"
#include "tests/common/Files.h"
#include "tests/common/LinkWait.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/MessageRecorder.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each int is cut to one char, so a value above 0x7F, such as 0x0F or 0x42 in the frames below,
// still becomes exactly one byte of the array.
QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray result;
    for (int b : bytes)
        result.append(char(b));
    return result;
}

// The tests compare the port's sent log with sums of these two byte strings. In setConnected, for
// example, a reconnect must show EnterHandshake + LeaveHandshake + EnterHandshake.
const QByteArray EnterHandshake = Bytes({0x20, 0x01, 0x21});
const QByteArray LeaveHandshake = Bytes({0x20, 0x00, 0x20});

// Devices maps a zero-based port index to a device path, so {5, "/dev/six"} is the device for
// COM6. A null port, as in firstStartWithoutIniFile and linkOverAPty, leaves the form to the
// window's own driver.
TConnectionOptions Options(LinkPort *port, const QMap<int, QString> &devices = {},
                           int timeout = TCommPortDriver::DefaultTimeout) {
    TConnectionOptions options;
    options.Port = port;
    options.Devices = devices;
    options.Timeout = timeout;
    return options;
}

// qFatal stops the whole run instead of returning null, so callers dereference the result with no
// check.
template <typename T> T *Control(TConnectionForm &form, const char *name) {
    T *control = form.findChild<T *>(name);
    if (!control)
        qFatal("no control %s", name);
    return control;
}

} // namespace

class TestConnectionForm : public QObject {
    Q_OBJECT

private slots:
    // The expected values give the reading rules. An out-of-range port is clamped (-3 gives 0, 99
    // gives 15). Text falls back to 0. The key "port" in lower case with the value 0xA still reads
    // as 10. Auto-connect is off only for 0, while "2" and "no" leave it on.
    void settingsReadAtCreation_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<int>("portIndex");
        QTest::addColumn<bool>("autoConnect");
        QTest::newRow("missing") << QByteArray() << 0 << true;
        QTest::newRow("port 5") << QByteArray("Port=5") << 5 << true;
        QTest::newRow("port -3") << QByteArray("Port=-3") << 0 << true;
        QTest::newRow("port 99") << QByteArray("Port=99") << 15 << true;
        QTest::newRow("port text") << QByteArray("Port=COM3") << 0 << true;
        QTest::newRow("port hex") << QByteArray("port=0xA") << 10 << true;
        QTest::newRow("auto 0") << QByteArray("AutoConnect=0") << 0 << false;
        QTest::newRow("auto 2") << QByteArray("AutoConnect=2") << 0 << true;
        QTest::newRow("auto no") << QByteArray("AutoConnect=no") << 0 << true;
        QTest::newRow("both") << QByteArray("Port=15\nAutoConnect=0") << 15 << false;
    }
    // The port refuses to open, so the test sees only the connect attempt. The device is mapped at
    // the expected index, so the select line names it: for index 5 it reads "select COM6
    // /dev/null-test". With auto-connect off no port event happens at all.
    void settingsReadAtCreation() {
        QFETCH(QByteArray, section);
        QFETCH(int, portIndex);
        QFETCH(bool, autoConnect);
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        WriteBytes(path, "[Connection]\n" + section + "\n");
        MemoryLinkPort port;
        port.opens = false;
        ConnectionUnderTest form(path, Options(&port, {{portIndex, "/dev/null-test"}}));
        QVERIFY(WaitForLink(form));
        QCOMPARE(form.GetPortIndex(), portIndex);
        QCOMPARE(form.GetAutoConnect(), autoConnect);
        // The COM number is the index plus one, and a close always comes before select and open,
        // even though the port was never open.
        const QStringList tried{QStringLiteral("close"),
                                QStringLiteral("select COM%1 /dev/null-test").arg(portIndex + 1),
                                QStringLiteral("open")};
        QCOMPARE(port.events, autoConnect ? tried : QStringList());
        QVERIFY(!form.IsConnected());
        QVERIFY(port.port.Sent().isEmpty());
    }

    // Each pair is a value set and the value read back: -1 is clamped to 0, and 16 is clamped to
    // 15. The combo box "CPort" must show the same clamped choice as COM1 to COM16.
    void portIndexClamped() {
        QTemporaryDir dir;
        MemoryLinkPort port;
        ConnectionUnderTest form(dir.filePath("x.ini"), Options(&port));
        for (auto [set, get] : {std::pair{3, 3}, {-1, 0}, {16, 15}, {15, 15}, {0, 0}}) {
            form.SetPortIndex(set);
            QCOMPARE(form.GetPortIndex(), get);
            QCOMPARE(Control<QComboBox>(form, "CPort")->currentText(),
                     QStringLiteral("COM%1").arg(get + 1));
        }
        form.SetAutoConnect(false);
        QVERIFY(!Control<QCheckBox>(form, "CheckBox1")->isChecked());
    }

    // No INI file: COM1 with auto-connect on. The creator names the device COM1 stands for.
    void firstStartWithoutIniFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        const QString device = dir.filePath("no-such-tty");
        MessageRecorder messages;
        {
            // The form lives only in this scope. Its destruction writes the INI file before the
            // file is read at the end of the test.
            ConnectionUnderTest form(path, Options(nullptr, {{0, device}}, 50));
            QVERIFY(WaitForLink(form));
            QCOMPARE(form.GetPortIndex(), 0);
            QVERIFY(form.GetAutoConnect());
            QCOMPARE(form.PortDevice(0), device); // it tried, and the port stays closed
            QVERIFY(!form.IsConnected());
            QVERIFY(!form.LastResult());
        }
        // A failed open at the first start shows no message box. Only the closed port and
        // LastResult tell of it.
        QVERIFY(messages.texts.isEmpty());
        // The defaults, index 0 with auto-connect on, are written even though no file existed
        // before.
        QCOMPARE(ReadBytes(path), QByteArray("[Connection]\nPort=0\nAutoConnect=1\n"));
    }

    // The window's own driver on a pty with the generator behind it, the device named in "Ports".
    void linkOverAPty() {
        // The driver is made, used and destroyed on the link thread alone.
        QTest::failOnWarning(QRegularExpression("another thread"));
        // LinkPath is the pty the generator listens on. Writing it under COM3 in [Ports] together
        // with Port=2 makes the form open that device, since index 2 is COM3.
        SimProcess generator({"--baud", "0"});
        QVERIFY(generator.IsRunning());
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        const QByteArray ports = "[Ports]\nCOM3=" + generator.LinkPath().toUtf8() + "\n";
        WriteBytes(path, "[Connection]\nPort=2\nAutoConnect=1\n" + ports);
        {
            ConnectionUnderTest form(path, Options(nullptr, {}, 500));
            QVERIFY(WaitForLink(form));
            QVERIFY(form.IsConnected());
            QVERIFY(form.LastResult());
            QCOMPARE(form.PortDevice(form.GetPortIndex()), generator.LinkPath());
            // Value 3 is only stored, never sent here, so it is still pending when the form is
            // destroyed. Only the generator's state after destruction shows it went out.
            form.StoreCommandValue(3, 500);
            bool sent = false;
            form.SendCommand(15, 4, &form, [&sent](bool result) { sent = result; });
            QVERIFY(WaitForLink(form));
            QVERIFY(sent);
        }
        // State is read after the form is gone, so it reflects everything done during destruction
        // as well as the explicit send.
        const QMap<QString, qint64> state = generator.State();
        QCOMPARE(state.value("P3"), 500); // the pending value, at the end
        QCOMPARE(state.value("P15"), 4);
        QCOMPARE(state.value("Link"), 0);
        // The [Ports] section the test wrote comes through the write at destruction unchanged, at
        // the end of the file.
        QVERIFY(ReadBytes(path).endsWith(ports));
    }

    void setConnected() {
        QTemporaryDir dir;
        WriteBytes(dir.filePath("x.ini"), "[Connection]\nAutoConnect=0\n");
        MemoryLinkPort port;
        ConnectionUnderTest form(dir.filePath("x.ini"), Options(&port, {{5, "/dev/six"}}));
        // No device is given for index 2, so selecting COM3 names the driver's default path for
        // COM3.
        const QString com3 = "select COM3 " + TCommPortDriver::DefaultDevicePath(3);

        QVERIFY(WaitForLink(form));
        form.SetPortIndex(2);
        QVERIFY(ConnectAndWait(form, true));
        QVERIFY(form.IsConnected());
        QCOMPARE(port.events, QStringList({"close", com3, "open"}));
        QCOMPARE(port.port.Sent(), EnterHandshake);

        // A port chosen while the link is up takes effect at the next connect.
        form.SetPortIndex(5);
        // Choosing a port while the link is up causes no port event. The log still holds only the
        // three events of the first connect.
        QCOMPARE(port.events.size(), 3);
        // Connecting while connected first leaves the link and closes the port. It then selects
        // COM6 with its mapped device, opens it and enters again.
        QVERIFY(ConnectAndWait(form, true));
        QCOMPARE(port.events,
                 QStringList({"close", com3, "open", "close", "select COM6 /dev/six", "open"}));
        QCOMPARE(port.port.Sent(), EnterHandshake + LeaveHandshake + EnterHandshake);

        QVERIFY(!ConnectAndWait(form, false));
        QVERIFY(!form.IsConnected());
        QCOMPARE(port.port.Sent(),
                 EnterHandshake + LeaveHandshake + EnterHandshake + LeaveHandshake);
        port.port.ClearLog();
        // The link is already closed here, so a second disconnect sends neither handshake.
        QVERIFY(!ConnectAndWait(form, false)); // closed: nothing to leave
        QVERIFY(port.port.Sent().isEmpty());

        // A silent generator: the port stays open, only the last result tells.
        port.port.ReplyFilter = [&port](quint8, const QByteArray &) {
            port.model.Reset();
            return QByteArray();
        };
        // This still reflects the disconnect above, which succeeded. It is checked so that the
        // false value after the silent connect can only come from that connect.
        QVERIFY(form.LastResult()); // the leave handshake
        QVERIFY(!ConnectAndWait(form, true));
        QVERIFY(form.IsConnected());
        QVERIFY(!form.LastResult());
        QCOMPARE(port.port.Sent(), Bytes({0x20, 0x20, 0x20}));

        // A port that does not open: closed, nothing sent, the last result as it was.
        port.port.ReplyFilter = nullptr;
        // Replies are restored, and the test connects and disconnects once so that LastResult is
        // true again. The failed open below must leave it unchanged.
        QVERIFY(ConnectAndWait(form, true));
        ConnectAndWait(form, false);
        QVERIFY(form.LastResult());
        port.opens = false;
        port.port.ClearLog();
        QVERIFY(!ConnectAndWait(form, true));
        QVERIFY(!form.IsConnected());
        QVERIFY(form.LastResult());
        QVERIFY(port.port.Sent().isEmpty());
    }

    // Program end: pending values sent, the leave handshake, the port closed, then the INI file.
    void formDestroyOrder_data() {
        // The file's AutoConnect setting decides whether the link is open when the form is
        // created.
        QTest::addColumn<bool>("linkOpen");
        QTest::newRow("link open") << true;
        QTest::newRow("link closed") << false;
    }
    // OnClose records the sent log and the file at the moment the port closes. When the link is
    // open, the pending frame and the leave handshake have already gone out by then, and the file
    // still holds its old contents. When the link is closed, no close happens, so both records
    // stay empty.
    void formDestroyOrder() {
        QFETCH(bool, linkOpen);
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        const QByteArray before = linkOpen ? "[Connection]\nPort=1\nAutoConnect=1\n"
                                           : "[Connection]\nPort=1\nAutoConnect=0\n";
        WriteBytes(path, before);
        MemoryLinkPort port;
        QByteArray sentAtClose;
        QByteArray iniAtClose;
        port.OnClose = [&] {
            sentAtClose = port.port.Sent();
            iniAtClose = ReadBytes(path);
        };
        auto form = std::make_unique<ConnectionUnderTest>(path, Options(&port));
        QVERIFY(WaitForLink(*form));
        QCOMPARE(form->IsConnected(), linkOpen);
        port.port.ClearLog();
        form->StoreCommandValue(1, 1000000);
        form->SetCommandValue(3, 5); // valid, not pending: not sent
        form->SetPortIndex(4);
        form->SetAutoConnect(!linkOpen);
        form.reset();

        // This is the frame expected for command 1 with value 1000000. Command 3 was set without
        // being marked pending, so it adds nothing to the log.
        const QByteArray pending = Bytes({0x01, 0x00, 0x0F, 0x42, 0x40, 0x0C});
        QCOMPARE(port.port.Sent(), linkOpen ? pending + LeaveHandshake : QByteArray());
        QCOMPARE(sentAtClose, linkOpen ? port.port.Sent() : QByteArray());
        QCOMPARE(iniAtClose, linkOpen ? before : QByteArray());
        QVERIFY(!port.port.IsPortOpen());
        // The file is written after the port closes, with the new index 4 and auto-connect flipped
        // from what it was at creation.
        QCOMPARE(ReadBytes(path), linkOpen ? QByteArray("[Connection]\nPort=4\nAutoConnect=0\n")
                                           : QByteArray("[Connection]\nPort=4\nAutoConnect=1\n"));
    }

    // The program's end against a generator that stopped answering: one attempt of the pending
    // send and one of the leave handshake, no quiet waits, then the port is closed and the
    // settings are written.
    void formDestroyAgainstASilentGenerator() {
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        WriteBytes(path, "[Connection]\nPort=1\nAutoConnect=1\n");
        MemoryLinkPort port;
        auto form = std::make_unique<ConnectionUnderTest>(path, Options(&port));
        QVERIFY(WaitForLink(*form));
        // The failed send below must turn Answering off first. Against a generator that is no
        // longer answering, destruction makes only one attempt for each step, so the expected log
        // holds just two bytes. That is far short of the full pending frame and handshake that
        // formDestroyOrder expects.
        QVERIFY(form->Answering());
        port.port.ReplyFilter = [](quint8, const QByteArray &) { return QByteArray(); };
        form->SendCommand(5, 900);
        QVERIFY(WaitForLink(*form));
        QVERIFY(!form->Answering());
        form->StoreCommandValue(1, 1000000);
        port.port.ClearLog();
        form.reset();
        QCOMPARE(port.port.Sent(), Bytes({0x01, 0x20}));
        QVERIFY(!port.port.IsPortOpen());
        // Nothing in the settings changed, so the file is rewritten with the same contents.
        QCOMPARE(ReadBytes(path), QByteArray("[Connection]\nPort=1\nAutoConnect=1\n"));
    }

    // Failures at program end are shown; the link is closed and the settings written anyway.
    void formDestroyShowsFailures_data() {
        // A "%1" in the message is filled in later with the INI path in native separators.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only INI file") << "read-only"
                                            << "Unable to write to %1";
        QTest::newRow("unknown pending command") << "unknown"
                                                 << "Unknown command";
    }
    void formDestroyShowsFailures() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        const QByteArray before = "[Connection]\nPort=1\n";
        WriteBytes(path, before);
        // With read permission only for the owner, the write at destruction fails and the file
        // keeps its old contents. In the "unknown" row, command 40 is stored as pending, so the
        // send at destruction fails instead.
        if (fault == "read-only")
            QFile::setPermissions(path, QFile::ReadOwner);
        MessageRecorder messages;
        MemoryLinkPort port;
        {
            ConnectionUnderTest form(path, Options(&port));
            QVERIFY(WaitForLink(form));
            QVERIFY(form.IsConnected());
            if (fault == "unknown")
                form.StoreCommandValue(40, 1);
            form.SetPortIndex(7);
            port.port.ClearLog();
        }
        if (message.contains("%1"))
            message = message.arg(QDir::toNativeSeparators(path));
        // Exactly one message is shown in either row. The leave handshake is still sent and the
        // port still closed after the failure.
        QCOMPARE(messages.texts, QStringList{message});
        QVERIFY(port.port.Sent().endsWith(LeaveHandshake));
        QVERIFY(!port.port.IsPortOpen());
        QCOMPARE(ReadBytes(path), fault == "read-only"
                                      ? before
                                      : QByteArray("[Connection]\nPort=7\nAutoConnect=1\n"));
    }

    void dialog() {
        QTemporaryDir dir;
        const QString path = dir.filePath("veltrane.ini");
        // Port=1 with a device listed for COM2 lets the test check that the device box shows the
        // stored path for the current port.
        WriteBytes(path, "[Connection]\nPort=1\nAutoConnect=0\n[Ports]\nCOM2=/dev/serial/by-id/"
                         "usb-Adapter_7-if00\n");
        MemoryLinkPort port;
        auto form = std::make_unique<ConnectionUnderTest>(path, Options(&port));
        auto *cport = Control<QComboBox>(*form, "CPort");
        auto *device = Control<QComboBox>(*form, "DeviceBox");
        auto *autoConnect = Control<QCheckBox>(*form, "CheckBox1");
        QCOMPARE(form->windowTitle(), QString("Connection properties"));
        QCOMPARE(cport->count(), 16);
        QCOMPARE(cport->itemText(15), QString("COM16"));
        QVERIFY(!cport->isEditable());

        form->show();
        QCOMPARE(device->currentText(), QString("/dev/serial/by-id/usb-Adapter_7-if00"));
        // Moving to index 3, which has no stored device, shows the default path for COM4 in the
        // device box.
        cport->setCurrentIndex(3);
        QCOMPARE(device->currentText(), TCommPortDriver::DefaultDevicePath(4));
        device->lineEdit()->selectAll();
        QTest::keyClicks(device->lineEdit(), "/dev/serial/by-id/usb-Bench");
        // OK accepts the index and the typed device. The cancelled round below must keep them.
        QTest::mouseClick(Control<QPushButton>(*form, "BitBtn1"), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Accepted));

        // Cancel leaves the choices as the dialog found them.
        form->show();
        cport->setCurrentIndex(7);
        autoConnect->setChecked(true);
        device->lineEdit()->selectAll();
        QTest::keyClicks(device->lineEdit(), "/dev/other");
        // Cancel undoes the index, the check box and the typed device, so COM8 keeps its default
        // path.
        QTest::mouseClick(Control<QPushButton>(*form, "BitBtn2"), Qt::LeftButton);
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(form->GetPortIndex(), 3);
        QVERIFY(!form->GetAutoConnect());
        QCOMPARE(form->PortDevice(7), TCommPortDriver::DefaultDevicePath(8));
        QCOMPARE(device->currentText(), QString("/dev/serial/by-id/usb-Bench"));

        // The second event of the connect is the select line, and it uses the device accepted for
        // COM4.
        ConnectAndWait(*form, true);
        QCOMPARE(port.events.mid(1, 1), QStringList{"select COM4 /dev/serial/by-id/usb-Bench"});
        form.reset();
        // The file keeps the existing COM2 entry and adds the accepted COM4 device after it.
        QCOMPARE(ReadBytes(path), QByteArray("[Connection]\nPort=3\nAutoConnect=0\n"
                                             "[Ports]\nCOM2=/dev/serial/by-id/usb-Adapter_7-if00\n"
                                             "COM4=/dev/serial/by-id/usb-Bench\n"));
    }

    // A device the user may not open: the dialog says why; the link behaves as for any other.
    void permissionNote() {
        QTemporaryDir dir;
        const QString device = dir.filePath("ttyUSB0");
        MessageRecorder messages;
        MemoryLinkPort port;
        // The port refuses to open with a permission error, so the form can show its note. No
        // message box is expected.
        port.opens = false;
        port.refusal = QSerialPort::PermissionError;
        ConnectionUnderTest form(dir.filePath("x.ini"), Options(&port, {{0, device}}));
        auto *note = Control<QLabel>(form, "PortNote");
        QVERIFY(WaitForLink(form));
        QVERIFY(!form.IsConnected());
        QVERIFY(messages.texts.isEmpty());
        QVERIFY(note->isVisibleTo(&form));
        QVERIFY(note->text().contains(device));
        // The note names the device and the "dialout" group.
        QVERIFY(note->text().contains("\"dialout\""));

        port.opens = true;
        // Once the port opens, the note is hidden again.
        QVERIFY(ConnectAndWait(form, true));
        QVERIFY(!note->isVisibleTo(&form));
    }
};

VELTRANE_TEST(TestConnectionForm)

#include "tst_Prefs.moc"
