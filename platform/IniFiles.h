#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// An INI file kept the way Windows keeps it. Section and key names compare without regard to
// case; sections, keys, comments and blank lines the program does not know survive a write in
// their order; a key written anew keeps its line and a new key goes after the last key of its
// section. Values are read trimmed, a pair of surrounding quotes stripped.
//
// The file is read when the object is made. Writes are collected and go to disk in one atomic
// replace, by UpdateFile or else when the object goes: a failed write leaves the old file whole.
// The writes are applied to the file as it is on disk at that moment, so two objects on one
// file do not undo each other's keys.
//
// Text is written as UTF-8; a file that is not valid UTF-8 is read as Windows-1252, the code
// page older programs wrote it in.
class TIniFile {
public:
    explicit TIniFile(const QString &fileName);
    // Writes what UpdateFile has not yet written; a failure is shown in a message box, since
    // it cannot be raised from here.
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return fileName_; }

    // A section exists when it holds at least one key; a bare header does not count.
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    QStringList ReadSections() const;
    // The key names of a section in file order.
    QStringList ReadSection(const QString &section) const;

    QString ReadString(const QString &section, const QString &ident,
                       const QString &defaultValue) const;
    // Decimal, or hexadecimal after 0x; anything else, and a missing key, give the default.
    qint32 ReadInteger(const QString &section, const QString &ident, qint32 defaultValue) const;
    // Any integer but 0 is true.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    // In the user's date and time formats; the default when missing, empty or unreadable.
    QDateTime ReadDateTime(const QString &section, const QString &ident,
                           const QDateTime &defaultValue) const;

    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, qint32 value);
    void WriteBool(const QString &section, const QString &ident, bool value);
    void WriteDateTime(const QString &section, const QString &ident, const QDateTime &value);

    // Puts the writes made since the last update into the file in one atomic replace. Raises
    // "Unable to write to <file name>" when the file cannot be written; the writes are then
    // dropped, and the file is as it was.
    void UpdateFile();
    bool HasPendingWrites() const { return !journal_.empty(); }

    // The integer a value text stands for, as ReadInteger takes it.
    static std::optional<qint32> ParseInteger(const QString &text);

private:
    // The file's text and how it was stored, line by line.
    struct Document;
    struct Write {
        QString section;
        QString ident;
        QString value;
    };

    QString fileName_;
    std::unique_ptr<Document> document_;
    std::vector<Write> journal_;
};
