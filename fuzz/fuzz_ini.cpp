// The INI file against any file content: a value written reads back as written, and every other
// key keeps the value it had.

#include "fuzz/FuzzInput.h"
#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"

#include <QFile>
#include <QMap>

namespace {

// Names as the program writes them: letters and digits.
QString Name(FuzzInput &input) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const int length = 1 + input.Byte() % 8;
    QString name;
    for (int i = 0; i < length; ++i)
        name += QChar(letters[input.Byte() % (sizeof letters - 1)]);
    return name;
}

using Values = QMap<QPair<QString, QString>, QString>;

// Every key the program can reach, by the first section of its name and its first line.
Values AllValues(const TIniFile &ini) {
    Values values;
    for (const QString &section : ini.ReadSections()) {
        for (const QString &key : ini.ReadSection(section))
            values.insert({section.toLower(), key.toLower()}, ini.ReadString(section, key, {}));
    }
    return values;
}

const QString &FilePath() {
    static const QString path = FuzzFolder() + QStringLiteral("/fuzz.ini");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzInput input(data, size);
    const QString section = Name(input);
    const QString key = Name(input);
    const QString value = QString::fromUtf8(input.Bytes(40));
    const QByteArray file = input.Rest();
    {
        QFile out(FilePath());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(file);
    }

    Values before;
    {
        TIniFile ini(FilePath());
        before = AllValues(ini);
        ini.WriteString(section, key, value);
        ini.UpdateFile();
        FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("<missing>")) == AsWritten(value),
                   "the value written does not read back from the object that wrote it");
    }
    const TIniFile ini(FilePath());
    FUZZ_CHECK(ini.ReadString(section, key, QStringLiteral("<missing>")) == AsWritten(value),
               "the value written does not read back from the file: " + value);
    const Values after = AllValues(ini);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == qMakePair(section.toLower(), key.toLower()))
            continue;
        FUZZ_CHECK(after.value(it.key(), QStringLiteral("<missing>")) == it.value(),
                   "[" + it.key().first + "] " + it.key().second + " changed from " + it.value() +
                       " to " + after.value(it.key(), QStringLiteral("<missing>")));
    }
    return 0;
}
