#include "platform/ComDrv32.h"

#include "platform/SerialLatency.h"

#include <QDeadlineTimer>
#include <algorithm>

class TCommPortDriver::TBlocking {
public:
    explicit TBlocking(TCommPortDriver &driver) : driver_(driver) { ++driver_.blocking_; }
    ~TBlocking() {
        --driver_.blocking_;
        driver_.DropLeftoversLater();
    }
    TBlocking(const TBlocking &) = delete;
    TBlocking &operator=(const TBlocking &) = delete;

private:
    TCommPortDriver &driver_;
};

TCommPortDriver::TCommPortDriver(QObject *parent) : QObject(parent) {
    // Raised by the thread's loop when bytes come with no receive waiting, and from inside a
    // receive's own wait, where the bytes are the receive's.
    connect(&port_, &QSerialPort::readyRead, this, &TCommPortDriver::DropUnrequestedInput);
    // Errors raised while the thread's loop reads the port (no receive waiting) arrive here;
    // queued, so the port is never closed from inside its own notification.
    connect(
        &port_, &QSerialPort::errorOccurred, this, [this] { CloseOnDeviceLoss(); },
        Qt::QueuedConnection);
}

TCommPortDriver::~TCommPortDriver() {
    ClosePort();
}

void TCommPortDriver::SetComPort(int port) {
    if (IsPortOpen())
        return;
    comPort_ = qBound(FirstComPort, port, LastComPort);
}

void TCommPortDriver::SetComPortDevice(const QString &device) {
    if (IsPortOpen())
        return;
    device_ = device;
}

QString TCommPortDriver::DefaultDevicePath(int comPort) {
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\COM%1").arg(comPort);
#else
    // The kernel's name for the n-th built-in serial port.
    return QStringLiteral("/dev/ttyS%1").arg(comPort - 1);
#endif
}

QString TCommPortDriver::DevicePath() const {
    return device_.isEmpty() ? DefaultDevicePath(comPort_) : device_;
}

void TCommPortDriver::ApplySettings() {
    port_.setBaudRate(ComPortSpeed);
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setParity(QSerialPort::NoParity);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(ComPortBufSize);
}

bool TCommPortDriver::OpenPort() {
    if (IsPortOpen())
        return true;
    port_.setPortName(DevicePath());
    ApplySettings();
    if (!port_.open(QIODevice::ReadWrite)) {
        openError_ = port_.error();
        openErrorString_ = port_.errorString();
        port_.clearError();
        return false;
    }
#ifdef Q_OS_LINUX
    // Replies cross a USB-serial adapter at once instead of after its latency timer; a device
    // that refuses (a pty) works as it is.
    RequestLowLatency(port_.handle());
#endif
    // A pty has no modem lines: DTR and RTS are refused there, which must not stop the open.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    port_.clearError();
    port_.clear(QSerialPort::AllDirections);
    openError_ = QSerialPort::NoError;
    openErrorString_.clear();
    return true;
}

void TCommPortDriver::ClosePort() {
    if (port_.isOpen())
        port_.close();
    port_.clearError();
}

bool TCommPortDriver::IsPortOpen() const {
    return port_.isOpen();
}

bool TCommPortDriver::CloseOnDeviceLoss() {
    const QSerialPort::SerialPortError error = port_.error();
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
        error != QSerialPort::WriteError)
        return false;
    if (port_.isOpen()) {
        ClosePort();
        emit PortLost();
    }
    return true;
}

void TCommPortDriver::DropUnrequestedInput() {
    if (blocking_ > 0 || !port_.isOpen())
        return;
    const qint64 available = port_.bytesAvailable();
    if (available <= 0)
        return;
    port_.readAll();
    emit InputDropped(available);
}

void TCommPortDriver::DropLeftoversLater() {
    if (blocking_ > 0 || leftoverDropPosted_ || !port_.isOpen() || port_.bytesAvailable() <= 0)
        return;
    leftoverDropPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            leftoverDropPosted_ = false;
            DropUnrequestedInput();
        },
        Qt::QueuedConnection);
}

bool TCommPortDriver::SendByte(quint8 b) {
    if (!port_.isOpen())
        return false;
    const TBlocking blocking(*this);
    if (port_.write(reinterpret_cast<const char *>(&b), 1) != 1) {
        CloseOnDeviceLoss();
        return false;
    }
    // write() only buffers. Mostly the device takes the byte at once; only when its buffer is
    // full does the send wait, up to the output time-out.
    const bool sent =
        (port_.flush() && port_.bytesToWrite() == 0) || port_.waitForBytesWritten(outputTimeout_);
    if (!sent && !CloseOnDeviceLoss())
        port_.clearError();
    return sent;
}

bool TCommPortDriver::ReceiveByte(quint8 &b) {
    const TBlocking blocking(*this);
    const QDeadlineTimer deadline(inputTimeout_);
    while (port_.isOpen()) {
        // A byte that came with an earlier one is already buffered: waiting would miss it.
        char c = 0;
        if (port_.bytesAvailable() > 0 && port_.getChar(&c)) {
            b = quint8(c);
            return true;
        }
        if (deadline.hasExpired())
            break;
        if (!WaitForInput(deadline)) {
            if (CloseOnDeviceLoss())
                return false;
            port_.clearError();
        }
    }
    return false;
}

bool TCommPortDriver::WaitForInput(const QDeadlineTimer &deadline) {
    return port_.waitForReadyRead(int(std::max<qint64>(0, deadline.remainingTime())));
}

void TCommPortDriver::DiscardUntilQuiet(int quietMs, int giveUpMs) {
    const TBlocking blocking(*this);
    const QDeadlineTimer giveUp(giveUpMs);
    QDeadlineTimer quiet(quietMs);
    while (port_.isOpen()) {
        if (port_.bytesAvailable() > 0) {
            port_.readAll();
            quiet.setRemainingTime(quietMs);
        }
        const QDeadlineTimer wait = quiet.deadline() < giveUp.deadline() ? quiet : giveUp;
        if (wait.hasExpired())
            return;
        if (!WaitForInput(wait)) {
            if (CloseOnDeviceLoss())
                return;
            port_.clearError();
        }
    }
}
