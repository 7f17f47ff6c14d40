#pragma once

#include "platform/DateTimeText.h"

#include <QDateTime>
#include <QString>

class RegisterCache;
class TIniFile;

// The description and creation time of the setup in use.
struct TSetupInfo {
    QString Description;
    QDateTime Created = ZeroDateTime();
};

// A setup record is one INI section: "P<n>" with the value of every valid command slot in
// ascending order, then "SectionName" and "Created". The section is updated key by key, never
// erased, so keys the record held before stay. The record reaches the file whole in one
// replace, or raises "Unable to write to <file name>" and leaves the file as it was. The cache
// is not changed, pending marks included.
void SaveSetup(TIniFile &ini, const QString &section, const RegisterCache &cache,
               const TSetupInfo &info);

// Loads a record into the cache: every "P<n>" key found stores its value, valid and pending, and
// the description and creation time are taken from the record (the current date and time when
// "Created" is missing or unreadable). True when at least one "P" key was loaded. A missing
// section (or one without keys) changes nothing and gives false.
bool LoadSetup(const TIniFile &ini, const QString &section, RegisterCache &cache, TSetupInfo &info);

// The section of setting memory 0..9 (A..J).
QString MemorySection(int letter);

// Whether a record may carry a value for this command: only numbers the generator knows, and not
// the link mode, which only the handshake sends. Anything else would be sent on every timer
// tick and either fail as an unknown command or leave the link.
bool IsRecordCommand(quint8 command);
