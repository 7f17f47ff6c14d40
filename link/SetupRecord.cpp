/*
 * Reads and writes a setup record as one INI section. Each valid command slot maps to a key
 * "P<command>", and the setup's description and creation time map to two fixed keys. Loading
 * passes each key through IsRecordCommand, so only commands with a known data length, other than
 * the link mode, reach the cache.
 */
#include "link/SetupRecord.h"

#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "platform/IniFiles.h"

namespace {

const QString SectionNameKey = QStringLiteral("SectionName");
const QString CreatedKey = QStringLiteral("Created");

QString SlotKey(int command) {
    // Command 12 gives the key "P12": decimal, without padding.
    return QStringLiteral("P%1").arg(command);
}

} // namespace

bool IsRecordCommand(quint8 command) {
    return command != CommandProtocol::LinkModeCommand &&
           CommandProtocol::DataLength(command).has_value();
}

void SaveSetup(TIniFile &ini, const QString &section, const RegisterCache &cache,
               const TSetupInfo &info) {
    // Only valid slots are written, so GetCommandValue below cannot raise for them.
    for (int command = 0; command < RegisterCache::SlotCount; ++command) {
        if (cache.IsCommandValid(quint8(command)))
            ini.WriteInteger(section, SlotKey(command), cache.GetCommandValue(quint8(command)));
    }
    ini.WriteString(section, SectionNameKey, info.Description);
    ini.WriteDateTime(section, CreatedKey, info.Created);
    ini.UpdateFile();
}

bool LoadSetup(const TIniFile &ini, const QString &section, RegisterCache &cache,
               TSetupInfo &info) {
    if (!ini.SectionExists(section))
        return false;
    bool found = false;
    for (int command = 0; command < RegisterCache::SlotCount; ++command) {
        const quint8 number = quint8(command);
        // Keys for other commands are ignored even when the file holds them.
        if (!IsRecordCommand(number) || !ini.ValueExists(section, SlotKey(command)))
            continue;
        cache.StoreCommandValue(number, ini.ReadInteger(section, SlotKey(command), 0));
        found = true;
    }
    // Read whether or not any slot was found; a missing "SectionName" leaves the description
    // empty.
    info.Description = ini.ReadString(section, SectionNameKey, QString());
    info.Created = ini.ReadDateTime(section, CreatedKey, QDateTime::currentDateTime());
    return found;
}

QString MemorySection(int letter) {
    return QStringLiteral("Section%1").arg(letter);
}
