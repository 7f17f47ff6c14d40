#pragma once

#include "platform/ComDrv32.h"
#include "platform/CommPort.h"

#include <QSerialPort>
#include <QString>

// The port as the link's owner handles it: byte I/O, and choosing, opening and closing the
// device. The program's is the serial port driver; tests put an in-memory generator behind it.
class LinkPort : public CommPort {
public:
    // COM1..COM16 and the device it stands for; takes effect at the next open.
    virtual void SelectPort(int comPort, const QString &device) = 0;
    virtual bool OpenPort() = 0;
    virtual void ClosePort() = 0;
    // Why the last open failed; NoError after a good one.
    virtual QSerialPort::SerialPortError OpenError() const = 0;
};

class TDriverLinkPort : public LinkPort {
public:
    explicit TDriverLinkPort(TCommPortDriver &driver) : driver_(driver) {}

    void SelectPort(int comPort, const QString &device) override {
        driver_.SetComPort(comPort);
        driver_.SetComPortDevice(device);
    }
    bool OpenPort() override { return driver_.OpenPort(); }
    void ClosePort() override { driver_.ClosePort(); }
    QSerialPort::SerialPortError OpenError() const override { return driver_.OpenError(); }
    bool IsPortOpen() const override { return driver_.IsPortOpen(); }
    bool SendByte(quint8 b) override { return driver_.SendByte(b); }
    bool ReceiveByte(quint8 &b) override { return driver_.ReceiveByte(b); }
    void DiscardUntilQuiet(int quietMs, int giveUpMs) override {
        driver_.DiscardUntilQuiet(quietMs, giveUpMs);
    }

private:
    TCommPortDriver &driver_;
};
