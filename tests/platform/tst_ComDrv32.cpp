#include "platform/ComDrv32.h"
#include "platform/SerialLatency.h"
#include "tests/common/Pty.h"
#include "tests/common/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace {

// A USB-serial driver's settings as the kernel reports them, and what the port wrote back.
struct FakeSerialDriver {
    static inline bool refuses = false;
    static inline serial_struct held{};
    static inline QList<unsigned long> requests;

    static int Control(int, unsigned long request, void *argument) {
        requests << request;
        if (refuses)
            return -1;
        if (request == TIOCGSERIAL)
            *static_cast<serial_struct *>(argument) = held;
        else if (request == TIOCSSERIAL)
            held = *static_cast<serial_struct *>(argument);
        return 0;
    }
};

} // namespace
#endif

class TestCommPortDriver : public QObject {
    Q_OBJECT

private slots:
    void opensWithLineSettings() {
        TestPty pty;
        QVERIFY(pty.IsValid());
        TCommPortDriver driver;
        driver.SetComPortDevice(pty.SlavePath());
        // A pty has no modem lines: refusing DTR and RTS must not stop the open.
        QVERIFY(driver.OpenPort());
        QVERIFY(driver.IsPortOpen());
        QCOMPARE(driver.OpenError(), QSerialPort::NoError);

        const termios t = pty.SlaveSettings();
        QCOMPARE(cfgetospeed(&t), speed_t(B19200));
        QCOMPARE(cfgetispeed(&t), speed_t(B19200));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));
        QCOMPARE(t.c_lflag & (ICANON | ECHO), tcflag_t(0)); // raw bytes both ways

        driver.ClosePort();
        QVERIFY(!driver.IsPortOpen());
        driver.ClosePort(); // closing a closed port does nothing
    }

    void byteEachWayAndTimeout() {
        TestPty pty;
        TCommPortDriver driver;
        driver.SetComPortDevice(pty.SlavePath());
        driver.SetInputTimeout(60);
        QVERIFY(driver.OpenPort());

        QVERIFY(driver.SendByte(0xA5));
        QCOMPARE(pty.Read(), QByteArray(1, char(0xA5)));

        // Two bytes arriving together: the second must not cost a time-out.
        QVERIFY(pty.Write("R!"));
        quint8 b = 0;
        QVERIFY(driver.ReceiveByte(b));
        QCOMPARE(b, quint8('R'));
        QVERIFY(driver.ReceiveByte(b));
        QCOMPARE(b, quint8('!'));

        QVERIFY(!driver.ReceiveByte(b));
        QVERIFY(driver.IsPortOpen()); // a time-out leaves the port usable
        QVERIFY(pty.Write("U"));
        QVERIFY(driver.ReceiveByte(b));
        QCOMPARE(b, quint8('U'));
    }

    void inputDiscardedOnOpenAndWhileIdle() {
        TestPty pty;
        QVERIFY(pty.Write("stale"));
        TCommPortDriver driver;
        driver.SetComPortDevice(pty.SlavePath());
        driver.SetInputTimeout(30);
        QVERIFY(driver.OpenPort());
        quint8 b = 0;
        QVERIFY(!driver.ReceiveByte(b));

        // A late reply that comes while nobody receives is dropped as it arrives.
        QSignalSpy dropped(&driver, &TCommPortDriver::InputDropped);
        QVERIFY(pty.Write("!late"));
        QVERIFY(dropped.wait(2000));
        QVERIFY(!driver.ReceiveByte(b));
    }

    // Bytes that came with a reply stay for the receives of the same exchange, which follow
    // without the loop running; once the loop runs again nobody waits for them.
    void leftoversDroppedOnceTheLoopRuns() {
        TestPty pty;
        TCommPortDriver driver;
        driver.SetComPortDevice(pty.SlavePath());
        driver.SetInputTimeout(200);
        QVERIFY(driver.OpenPort());
        QSignalSpy dropped(&driver, &TCommPortDriver::InputDropped);
        QVERIFY(pty.Write("R!L?"));
        quint8 b = 0;
        for (const char expected : {'R', '!', 'L'}) {
            QVERIFY(driver.ReceiveByte(b));
            QCOMPARE(char(b), expected);
        }
        QVERIFY(dropped.isEmpty());
        QVERIFY(dropped.wait(2000));
        driver.SetInputTimeout(30);
        QVERIFY(!driver.ReceiveByte(b));
        QCOMPARE(dropped.count(), 1);
    }

#ifdef Q_OS_LINUX
    // The request sets the low-latency flag and writes back every other setting as it was read.
    void lowLatencyRequestedOnOpen() {
        FakeSerialDriver::refuses = false;
        FakeSerialDriver::requests.clear();
        serial_struct adapter{};
        adapter.type = PORT_16550A;
        adapter.flags = ASYNC_SKIP_TEST | ASYNC_SPD_CUST;
        adapter.baud_base = 24000000;
        adapter.custom_divisor = 1250;
        adapter.xmit_fifo_size = 256;
        FakeSerialDriver::held = adapter;
        QVERIFY(RequestLowLatency(7, FakeSerialDriver::Control));
        QCOMPARE(FakeSerialDriver::requests, QList<unsigned long>({TIOCGSERIAL, TIOCSSERIAL}));
        serial_struct expected = adapter;
        expected.flags |= ASYNC_LOW_LATENCY;
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&FakeSerialDriver::held),
                            sizeof(serial_struct)),
                 QByteArray(reinterpret_cast<const char *>(&expected), sizeof(serial_struct)));

        // Already there: nothing is written.
        FakeSerialDriver::requests.clear();
        QVERIFY(RequestLowLatency(7, FakeSerialDriver::Control));
        QCOMPARE(FakeSerialDriver::requests, QList<unsigned long>({TIOCGSERIAL}));

        // A driver that refuses is left alone.
        FakeSerialDriver::refuses = true;
        FakeSerialDriver::requests.clear();
        QVERIFY(!RequestLowLatency(7, FakeSerialDriver::Control));
        QCOMPARE(FakeSerialDriver::requests, QList<unsigned long>({TIOCGSERIAL}));

        // A pty refuses for real; the port opens all the same (see opensWithLineSettings).
        TestPty pty;
        const int fd = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        QVERIFY(!RequestLowLatency(fd));
        ::close(fd);
    }
#endif

    void missingDeviceStaysClosed() {
        TCommPortDriver driver;
        driver.SetComPortDevice(QStringLiteral("/nonexistent/veltrane-port"));
        QVERIFY(!driver.OpenPort());
        QVERIFY(!driver.IsPortOpen());
        QVERIFY(driver.OpenError() != QSerialPort::NoError);
        QVERIFY(!driver.SendByte(0x01));
        quint8 b = 0;
        QVERIFY(!driver.ReceiveByte(b));
    }

    void comPortNamesItsDevice() {
        TCommPortDriver driver;
        driver.SetComPort(3);
        QCOMPARE(driver.ComPort(), 3);
        QCOMPARE(driver.DevicePath(), TCommPortDriver::DefaultDevicePath(3));
#ifndef Q_OS_WIN
        // The kernel counts its serial ports from 0.
        QVERIFY(TCommPortDriver::DefaultDevicePath(1).endsWith("ttyS0"));
        QVERIFY(TCommPortDriver::DefaultDevicePath(16).endsWith("ttyS15"));
#endif
        driver.SetComPort(40);
        QCOMPARE(driver.ComPort(), 16);
        driver.SetComPortDevice(QStringLiteral("/tmp/x"));
        QCOMPARE(driver.DevicePath(), QStringLiteral("/tmp/x"));
    }

    void deviceVanishingClosesThePort() {
        TestPty pty;
        TCommPortDriver driver;
        driver.SetComPortDevice(pty.SlavePath());
        driver.SetInputTimeout(200);
        QVERIFY(driver.OpenPort());
        QSignalSpy lost(&driver, &TCommPortDriver::PortLost);
        pty.CloseMaster();
        quint8 b = 0;
        QVERIFY(!driver.ReceiveByte(b));
        QTRY_VERIFY_WITH_TIMEOUT(!driver.IsPortOpen(), 2000);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!driver.SendByte(0x01));
    }

    // A device that goes away while no exchange runs is noticed as it goes, not by the next one.
    void deviceVanishingWhileIdle() {
        TestPty pty;
        TCommPortDriver driver;
        driver.SetComPortDevice(pty.SlavePath());
        QVERIFY(driver.OpenPort());
        QSignalSpy lost(&driver, &TCommPortDriver::PortLost);
        pty.CloseMaster();
        QVERIFY(lost.wait(2000));
        QVERIFY(!driver.IsPortOpen());
        QCOMPARE(lost.count(), 1);
    }
};

VELTRANE_TEST(TestCommPortDriver)

#include "tst_ComDrv32.moc"
