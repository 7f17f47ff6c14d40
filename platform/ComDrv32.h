#pragma once

#include "platform/CommPort.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

// The program's serial port: 19200 baud, 8 data bits, 1 stop bit, no parity, no flow control,
// DTR and RTS on. Blocking byte I/O with input and output time-outs. Input that arrives while no
// receive waits for it is dropped as it arrives: the port's readiness and a lost device reach
// the driver as events of its thread's loop, so an idle port costs no wake-ups.
class TCommPortDriver : public QObject, public CommPort {
    Q_OBJECT

public:
    static constexpr int FirstComPort = 1;
    static constexpr int LastComPort = 16;
    static constexpr qint32 ComPortSpeed = 19200;
    static constexpr int DefaultTimeout = 1000;
    static constexpr int ComPortBufSize = 2048;

    explicit TCommPortDriver(QObject *parent = nullptr);
    ~TCommPortDriver() override;

    // COM1..COM16. Changes only while the port is closed.
    int ComPort() const { return comPort_; }
    void SetComPort(int port);
    // The device the port stands for; empty means the system's own name for ComPort.
    QString ComPortDevice() const { return device_; }
    void SetComPortDevice(const QString &device);
    // The device that OpenPort opens.
    QString DevicePath() const;
    static QString DefaultDevicePath(int comPort);

    int InputTimeout() const { return inputTimeout_; }
    void SetInputTimeout(int ms) { inputTimeout_ = ms; }
    int OutputTimeout() const { return outputTimeout_; }
    void SetOutputTimeout(int ms) { outputTimeout_ = ms; }

    bool OpenPort();
    void ClosePort();
    bool IsPortOpen() const override;
    bool SendByte(quint8 b) override;
    bool ReceiveByte(quint8 &b) override;
    void DiscardUntilQuiet(int quietMs, int giveUpMs) override;

    // Why the last open failed, for the connection dialog; NoError after a good open.
    QSerialPort::SerialPortError OpenError() const { return openError_; }
    QString OpenErrorString() const { return openErrorString_; }

signals:
    // The device went away under an open port (adapter pulled, pty closed).
    void PortLost();
    // Bytes that came while no receive waited for them (late replies, line noise) were dropped.
    void InputDropped(qint64 bytes);

private:
    // Marks a blocking call, inside which the port's own notifications belong to the call.
    class TBlocking;

    // Waits for input until the deadline.
    bool WaitForInput(const QDeadlineTimer &deadline);
    void ApplySettings();
    // Drops what has arrived unless a blocking call is under way.
    void DropUnrequestedInput();
    // Bytes that came together with a reply outlive the receive that took it: they are dropped
    // once the thread's loop runs again, unless a receive takes them first.
    void DropLeftoversLater();
    bool CloseOnDeviceLoss();

    QSerialPort port_;
    int comPort_ = FirstComPort;
    QString device_;
    int inputTimeout_ = DefaultTimeout;
    int outputTimeout_ = DefaultTimeout;
    int blocking_ = 0;
    bool leftoverDropPosted_ = false;
    QSerialPort::SerialPortError openError_ = QSerialPort::NoError;
    QString openErrorString_;
};
