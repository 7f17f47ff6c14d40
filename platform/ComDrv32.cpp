#include "platform/ComDrv32.h"

#include "platform/SerialLatency.h"

#include <QDeadlineTimer>
#include <algorithm>

TCommPortDriver::TCommPortDriver(QObject *parent) : QObject(parent) {
    pollTimer_.setInterval(ComPortPollingDelay);
    connect(&pollTimer_, &QTimer::timeout, this, &TCommPortDriver::DrainInput);
    // Errors raised while the message loop reads the port (no receive waiting) arrive here;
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
    pollTimer_.start();
    return true;
}

void TCommPortDriver::ClosePort() {
    pollTimer_.stop();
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

bool TCommPortDriver::SendByte(quint8 b) {
    if (!port_.isOpen())
        return false;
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

void TCommPortDriver::DrainInput() {
    if (port_.isOpen() && port_.bytesAvailable() > 0)
        port_.readAll();
}
