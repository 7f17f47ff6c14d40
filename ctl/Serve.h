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
};

// The listen address and port of --listen and --remote; the defaults are this machine only and
// the port SCPI instruments use.
TParsed<TServeRequest> ParseServeOptions(const std::optional<QString> &listen,
                                         const std::optional<QString> &remote,
                                         const std::optional<QString> &http = {});

// Serves until stop's signal: returns the exit status. Prints one line to out once clients can
// connect: "listening on ADDRESS:PORT".
int Serve(const TServeRequest &request, QTextStream &out, QTextStream &err);
