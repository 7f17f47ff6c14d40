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
    if (FolderTakesNewFiles(QFileInfo(beside).path()))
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
