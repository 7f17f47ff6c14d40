#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

class TIniFile;

// Section "Remote" of the INI file: whether the panel serves SCPI clients, on which port and
// which address, and whether over VXI-11 too. Only this machine unless the user names another
// address.
struct TRemoteSettings {
    // The raw socket port of SCPI instruments.
    static constexpr int DefaultPort = 5025;

    bool Enabled = false;
    int Port = DefaultPort;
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

// Whether the panel serves remote clients from its start: the command line asks for it or the
// file says so.
bool RemoteControlAtStart(const TIniFile &ini, const TRemoteOptions &options);
