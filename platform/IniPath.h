#pragma once

#include <QString>

// Where the program keeps its INI file: <executable name>.ini beside the executable, or the
// same file name in the user's configuration folder where the executable's folder cannot be
// written (an installed program).
QString ProgramIniPath();

// "veltrane" gives "veltrane.ini", "veltrane.exe" gives "veltrane.ini", in the same folder.
QString IniPathBeside(const QString &executablePath);
// The file beside the executable when its folder takes new files, else the file of that name
// in configFolder. A file already beside the executable is copied there on first use, so its
// settings are not lost.
QString ChooseIniPath(const QString &executablePath, const QString &configFolder);
