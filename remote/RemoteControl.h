#pragma once

#include "remote/RemoteSettings.h"

#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;
class TInstrument;

// Remote control as the panel reaches it: the "Remote control" dialog and the servers behind it
// (the raw SCPI socket, VXI-11, the web pages and their announcement). The panel makes it
// through a TRemoteMaker the first time it is needed, so a panel that does not serve remote
// clients loads no network library.
class TRemoteControl {
public:
    virtual ~TRemoteControl() = default;
    // Serves when the settings say so; false, with a message shown, when the address or the
    // port cannot be had.
    virtual bool Start() = 0;
    // Drops every client and stops serving, as the program ends.
    virtual void Stop() = 0;
    // The "Remote control" dialog.
    virtual QDialog &Dialog() = 0;
};

// What remote control serves and where it reports.
struct TRemoteContext {
    QString IniFileName;
    TInstrument &Instrument;
    TRemoteOptions Options;
    // The dialog's parent.
    QWidget *Parent = nullptr;
    // Remote clients connected over any protocol, on every change.
    std::function<void(int)> ClientCountChanged;
};

using TRemoteMaker = std::unique_ptr<TRemoteControl> (*)(const TRemoteContext &context);

// The name the remote control module exports its maker under: a function without arguments
// that returns the TRemoteMaker.
#define VELTRANE_REMOTE_MAKER_SYMBOL "VeltraneRemoteMaker"
