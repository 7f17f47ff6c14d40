#include "platform/IniPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// The INI file is replaced through a new file in its folder, so that folder must take one.
bool FolderTakesNewFiles(const QString &folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("iniprobe-XXXXXX")));
    return probe.open();
}

// A program installed into a prefix (/usr/local/bin, ~/.local/bin) shares its folder with other
// programs, so its settings belong to the user even where the folder could be written.
bool IsInstalledProgramsFolder(const QString &folder) {
    return QFileInfo(folder).fileName().compare(u"bin", Qt::CaseInsensitive) == 0;
}

} // namespace

QString IniPathBeside(const QString &executablePath) {
    const QFileInfo executable(executablePath);
    const QString name = executable.suffix().compare(u"exe", Qt::CaseInsensitive) == 0
                             ? executable.completeBaseName()
                             : executable.fileName();
    return executable.dir().filePath(name + QStringLiteral(".ini"));
}

QString ChooseIniPath(const QString &executablePath, const QString &configFolder) {
    const QString beside = IniPathBeside(executablePath);
    const QString folder = QFileInfo(beside).path();
    if (!IsInstalledProgramsFolder(folder) && FolderTakesNewFiles(folder))
        return beside;
    QDir().mkpath(configFolder);
    const QString inConfig = QDir(configFolder).filePath(QFileInfo(beside).fileName());
    if (!QFileInfo::exists(inConfig) && QFileInfo::exists(beside))
        QFile::copy(beside, inConfig);
    return inConfig;
}

QString ProgramIniPath() {
    return ChooseIniPath(QCoreApplication::applicationFilePath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}
