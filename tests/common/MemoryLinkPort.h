/*
 * Passes each byte to a MemoryPort over a GeneratorModel, so link code runs against a simulated
 * generator. Select, open and close are logged in events for tests to check their order, while
 * opens and refusal decide whether OpenPort succeeds and which error it reports.
 */
#pragma once

// The in-memory generator behind the port the connection window opens and closes, for tests of
// the windows that own or use the link.

#include "link/LinkPort.h"
#include "sim/GeneratorModel.h"
#include "sim/MemoryPort.h"

#include <QSerialPort>
#include <QStringList>
#include <functional>

class MemoryLinkPort : public LinkPort {
public:
    GeneratorModel model;
    MemoryPort port{model};
    bool opens = true;
    QSerialPort::SerialPortError refusal = QSerialPort::NoError;
    QStringList events;
    std::function<void()> OnClose;

    MemoryLinkPort() { port.SetOpen(false); }

    void SelectPort(int comPort, const QString &device) override {
        events << QStringLiteral("select COM%1 %2").arg(comPort).arg(device);
    }
    bool OpenPort() override {
        events << "open";
        port.SetOpen(opens);
        return opens;
    }
    void ClosePort() override {
        // OnClose runs only while the port is still open, so a second close does not call it
        // again.
        if (OnClose && port.IsPortOpen())
            OnClose();
        events << "close";
        port.SetOpen(false);
    }
    QSerialPort::SerialPortError OpenError() const override {
        // refusal counts only while opens is false.
        return opens ? QSerialPort::NoError : refusal;
    }
    bool IsPortOpen() const override { return port.IsPortOpen(); }
    bool SendByte(quint8 b) override { return port.SendByte(b); }
    bool ReceiveByte(quint8 &b) override { return port.ReceiveByte(b); }
    void DiscardUntilQuiet(int quietMs, int giveUpMs) override {
        port.DiscardUntilQuiet(quietMs, giveUpMs);
    }
};
