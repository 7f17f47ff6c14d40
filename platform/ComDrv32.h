#pragma once

#include "platform/CommPort.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

// The program's serial port: 19200 baud, 8 data bits, 1 stop bit, no parity, no flow control,
// DTR and RTS on. Blocking byte I/O with input and output time-outs; while no receive waits,
// input that arrives is drained and dropped every ComPortPollingDelay.
class TCommPortDriver : public QObject, public CommPort {
    Q_OBJECT

public:
    static constexpr int FirstComPort = 1;
    static constexpr int LastComPort = 16;
    static constexpr qint32 ComPortSpeed = 19200;
    static constexpr int DefaultTimeout = 1000;
    static constexpr int ComPortBufSize = 2048;
    static constexpr int ComPortPollingDelay = 50;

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

private:
    // Waits for input until the deadline.
    bool WaitForInput(const QDeadlineTimer &deadline);
    void ApplySettings();
    void DrainInput();
    bool CloseOnDeviceLoss();

    QSerialPort port_;
    QTimer pollTimer_;
    int comPort_ = FirstComPort;
    QString device_;
    int inputTimeout_ = DefaultTimeout;
    int outputTimeout_ = DefaultTimeout;
    QSerialPort::SerialPortError openError_ = QSerialPort::NoError;
    QString openErrorString_;
};
