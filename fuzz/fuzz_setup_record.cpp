// Loading a setup record from any file: only the rule-violation exception may escape, no slot of
// a command the generator does not know becomes valid, and what was loaded saves and loads back
// the same.

#include "fuzz/FuzzInput.h"
#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "link/SetupRecord.h"
#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"

#include <QFile>

namespace {

// Returns false when the file cannot be opened or takes fewer bytes than given, and the harness
// then skips the input instead of loading a partial file.
bool Write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

void CheckOnlyKnownCommands(const RegisterCache &cache) {
    for (int command = 0; command < RegisterCache::SlotCount; ++command) {
        if (!CommandProtocol::DataLength(quint8(command)))
            FUZZ_CHECK(!cache.IsCommandValid(quint8(command)),
                       QStringLiteral("slot %1 has no data length but became valid").arg(command));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    // The first byte chooses the section: odd gives "Main", even takes the next byte modulo 10, so
    // the bytes 4 and 13 give "Section3".
    const QString section = input.Byte() % 2 ? QStringLiteral("Main")
                                             : QStringLiteral("Section%1").arg(input.Byte() % 10);
    const QString path = FuzzFolder() + QStringLiteral("/record.ini");
    if (!Write(path, input.Rest()))
        return 0;

    RegisterCache cache;
    TSetupInfo info;
    // Only ERuleViolation is caught, so any other exception escapes to the fuzzer as a fault; a
    // refused file ends the input without further checks.
    try {
        const TIniFile ini(path);
        LoadSetup(ini, section, cache, info);
    } catch (const ERuleViolation &) {
        return 0;
    }
    CheckOnlyKnownCommands(cache);

    // What was loaded saves and loads back the same.
    const QString copy = FuzzFolder() + QStringLiteral("/copy.ini");
    // The copy is removed first, so nothing from an earlier input's save is mixed into this one.
    QFile::remove(copy);
    {
        TIniFile ini(copy);
        SaveSetup(ini, section, cache, info);
    }
    RegisterCache again;
    TSetupInfo infoAgain;
    // This second load is outside the try, so a rule violation raised by reloading what was saved
    // stops the run.
    LoadSetup(TIniFile(copy), section, again, infoAgain);
    for (int command = 0; command < RegisterCache::SlotCount; ++command) {
        const quint8 number = quint8(command);
        FUZZ_CHECK(again.IsCommandValid(number) == cache.IsCommandValid(number),
                   QStringLiteral("slot %1 changed validity on saving").arg(command));
        if (cache.IsCommandValid(number))
            FUZZ_CHECK(again.GetCommandValue(number) == cache.GetCommandValue(number),
                       QStringLiteral("slot %1 changed value on saving").arg(command));
    }
    // The INI writes each line break as a blank, so "a\r\nb" comes back as "a b".
    FUZZ_CHECK(infoAgain.Description == AsWritten(info.Description),
               "the description changed on saving");
    return 0;
}
