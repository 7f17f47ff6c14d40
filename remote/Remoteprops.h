#pragma once

#include "lan/HttpAnnouncement.h"
#include "lan/Vxi11Server.h"
#include "remote/RemoteControl.h"
#include "scpi/InstrumentScpi.h"
#include "scpi/ScpiServer.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class TInstrument;

namespace Ui {
class TRemoteForm;
}

// The "Remote control" dialog, and the owner of the servers that let programs drive the
// instrument over the network, through its SCPI face. Creation reads section "Remote"; serving
// starts with Start, once the panel shows its state; OK applies the choices and writes the
// section.
class TRemoteForm : public QDialog, public TRemoteControl {
    Q_OBJECT

public:
    explicit TRemoteForm(const TRemoteContext &context);
    ~TRemoteForm() override;

    // The settings in force.
    const TRemoteSettings &Settings() const { return settings_; }
    bool Start() override;
    void Stop() override;
    QDialog &Dialog() override { return *this; }
    const TScpiServer &Server() const { return server_; }
    // VXI-11 beside the raw socket, on the same address; a test names its rpcbind and
    // portmapper before Start.
    TVxi11Server &Vxi11Server() { return vxi11_; }
    // The web pages and the DNS-SD announcement, served while the socket is.
    THttpAnnouncement &Announcement() { return announcement_; }

    // The choices the dialog's controls hold.
    TRemoteSettings Shown() const;
    void Show(const TRemoteSettings &settings);

signals:
    // A client came or went: the raw socket's and VXI-11's together.
    void ClientCountChanged(int count);

public slots:
    // Applies the shown choices and keeps them in the file; the dialog stays open while the
    // address or the port cannot be had.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The address the settings name; none, with a message shown, for one that is no address.
    std::optional<QHostAddress> AddressOf(const TRemoteSettings &settings);
    bool Listen(const TRemoteSettings &settings);
    void ShowAddressNote();
    void ShowVxi11Note();
    void ListenVxi11(const TRemoteSettings &settings, const QHostAddress &address);
    void StartAnnouncement(const QHostAddress &address, const TRemoteSettings &settings);
    void ShowAnnouncement();

    std::unique_ptr<Ui::TRemoteForm> ui_;
    QString iniFileName_;
    TRemoteSettings settings_;
    TInstrumentScpi scpi_;
    TScpiServer server_;
    TVxi11Server vxi11_;
    THttpAnnouncement announcement_;
};

// Remote control over the context's instrument: the TRemoteMaker the panel uses.
std::unique_ptr<TRemoteControl> MakeRemoteControl(const TRemoteContext &context);
