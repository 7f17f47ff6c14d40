#pragma once

// veltrane-ctl serve: the panel's remote control without a window, for a computer with no
// display. The panel's model over the generator's link, the panel's last state sent at start,
// and SCPI clients served until Ctrl+C or SIGTERM ends it, which leaves the link.

#include "ctl/Parsed.h"
#include "ctl/PortChoice.h"

#include <QHostAddress>
#include <QString>
#include <QTextStream>
#include <functional>
#include <memory>
#include <optional>

struct TServeRequest {
    TLinkTarget Target;
    QHostAddress Address{QHostAddress::LocalHost};
    // 0 takes a free port, which the line on standard output names.
    quint16 Port = 0;
    // The web pages' port; none for the INI file's, or 80. Off serves no pages.
    std::optional<quint16> HttpPort;
    bool HttpOff = false;
    // Where the last state and the memories are read and *SAV writes.
    QString IniPath;
    int Timeout = 0;
    // VXI-11 beside the raw socket, on the same address.
    bool Vxi11 = true;
};

// The listen address and port of --listen and --remote; the defaults are this machine only and
// the port SCPI instruments use.
TParsed<TServeRequest> ParseServeOptions(const std::optional<QString> &listen,
                                         const std::optional<QString> &remote,
                                         const std::optional<QString> &http = {});

class TInstrument;
class TInstrumentScpi;
class TScpiServer;
class TVxi11Server;
class THttpAnnouncement;
class LinkPort;

// The server as it runs: the instrument with the panel's last state, its link entered, SCPI
// clients served and the tick sending what they change. A broken rule of the link is printed to
// err and the server goes on.
class TServer {
public:
    // With no port given the link runs on the serial port driver and the request's device.
    TServer(const TServeRequest &request, QTextStream &out, QTextStream &err,
            LinkPort *port = nullptr);
    ~TServer();

    // Enters the link and starts serving: esAcknowledged, with one line printed to out once
    // clients can connect ("listening on ADDRESS:PORT"), with VXI-11 a second one ("VXI-11 on
    // ADDRESS:PORT" and how clients find it), or the exit status of the failure.
    int Start();
    // Drops the clients, saves the last state and leaves the link; the exit status.
    int Finish();

    TInstrument &Instrument() { return *instrument_; }
    quint16 Port() const;

private:
    // False, with the reason printed, when a port given for the pages cannot be had.
    bool StartAnnouncement();

    TServeRequest request_;
    QTextStream &out_;
    QTextStream &err_;
    std::unique_ptr<TInstrument> instrument_;
    std::unique_ptr<TInstrumentScpi> scpi_;
    std::unique_ptr<TScpiServer> server_;
    std::unique_ptr<TVxi11Server> vxi11_;
    std::unique_ptr<THttpAnnouncement> announcement_;
    bool finished_ = false;
};

// Serves until stop's signal: returns the exit status.
int Serve(const TServeRequest &request, QTextStream &out, QTextStream &err);
