#pragma once

#include "lan/HttpAnnouncement.h"
#include "lan/Vxi11Server.h"
#include "scpi/ScpiServer.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class TIniFile;
class TScpiInstrument;

namespace Ui {
class TRemoteForm;
}

// Section "Remote" of the INI file: whether the panel serves SCPI clients, on which port and
// which address, and whether over VXI-11 too. Only this machine unless the user names another
// address.
struct TRemoteSettings {
    bool Enabled = false;
    int Port = TScpiServer::DefaultPort;
    QString Address = QStringLiteral("127.0.0.1");
    bool Vxi11 = true;
    // The web pages' port (key HttpPort); without it 80 where the program may have it.
    std::optional<int> HttpPort = std::nullopt;

    bool operator==(const TRemoteSettings &) const = default;
};
TRemoteSettings ReadRemoteSettings(const TIniFile &ini);
void WriteRemoteSettings(TIniFile &ini, const TRemoteSettings &settings);

// What the command line asks of this run; the file keeps its own settings.
struct TRemoteOptions {
    bool Enable = false;
    std::optional<quint16> Port;
};

// The "Remote control" dialog, and the owner of the SCPI server that lets programs drive the
// panel over the network. Creation reads section "Remote"; serving starts with Start, once the
// panel shows its state; OK applies the choices and writes the section.
class TRemoteForm : public QDialog {
    Q_OBJECT

public:
    TRemoteForm(const QString &iniFileName, TScpiInstrument &instrument,
                const TRemoteOptions &options = {}, QWidget *parent = nullptr);
    ~TRemoteForm() override;

    // The settings in force.
    const TRemoteSettings &Settings() const { return settings_; }
    // Serves when the settings say so; false, with a message shown, when the address or the
    // port cannot be had.
    bool Start();
    // Drops every client and stops serving, as the program ends.
    void Stop();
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
    TScpiServer server_;
    TVxi11Server vxi11_;
    THttpAnnouncement announcement_;
};
