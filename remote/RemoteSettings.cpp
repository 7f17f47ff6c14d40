/*
 * Reads and writes section Remote, keeping each field's default for a key that is missing or out
 * of range.
 */
#include "remote/RemoteSettings.h"

#include "platform/IniFiles.h"

namespace {

const QString RemoteSection = QStringLiteral("Remote");
const QString EnabledKey = QStringLiteral("Enabled");
const QString PortKey = QStringLiteral("Port");
const QString AddressKey = QStringLiteral("Address");
const QString Vxi11Key = QStringLiteral("Vxi11");
const QString HttpPortKey = QStringLiteral("HttpPort");

constexpr int LowestPort = 1;
constexpr int HighestPort = 65535;

} // namespace

TRemoteSettings ReadRemoteSettings(const TIniFile &ini) {
    TRemoteSettings settings;
    settings.Enabled = ini.ReadBool(RemoteSection, EnabledKey, settings.Enabled);
    const qint32 port = ini.ReadInteger(RemoteSection, PortKey, settings.Port);
    // A port outside 1 to 65535, such as 0 or 70000, leaves 5025.
    if (port >= LowestPort && port <= HighestPort)
        settings.Port = port;
    settings.Address = ini.ReadString(RemoteSection, AddressKey, settings.Address).trimmed();
    settings.Vxi11 = ini.ReadBool(RemoteSection, Vxi11Key, settings.Vxi11);
    // -1 stands for an absent key; unlike Port, 0 is taken here.
    const qint32 httpPort = ini.ReadInteger(RemoteSection, HttpPortKey, -1);
    if (httpPort >= 0 && httpPort <= HighestPort)
        settings.HttpPort = httpPort;
    return settings;
}

void WriteRemoteSettings(TIniFile &ini, const TRemoteSettings &settings) {
    ini.WriteBool(RemoteSection, EnabledKey, settings.Enabled);
    ini.WriteInteger(RemoteSection, PortKey, settings.Port);
    ini.WriteString(RemoteSection, AddressKey, settings.Address);
    ini.WriteBool(RemoteSection, Vxi11Key, settings.Vxi11);
    // Without a web port nothing is written, so an HttpPort key already in the file stays as it
    // was.
    if (settings.HttpPort)
        ini.WriteInteger(RemoteSection, HttpPortKey, *settings.HttpPort);
}

bool RemoteControlAtStart(const TIniFile &ini, const TRemoteOptions &options) {
    // The command line can only switch serving on; its port plays no part here.
    return options.Enable || ReadRemoteSettings(ini).Enabled;
}
