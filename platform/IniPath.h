#pragma once

#include <QString>

// Where the program keeps its INI file: <executable name>.ini beside the executable, or the
// same file name in the user's configuration folder for an installed program: one whose folder
// cannot be written, or is the bin folder of a prefix.
QString ProgramIniPath();

// "veltrane" gives "veltrane.ini", "veltrane.exe" gives "veltrane.ini", in the same folder.
QString IniPathBeside(const QString &executablePath);
// The file beside the executable when its folder takes new files and is no bin folder, else
// the file of that name in configFolder. A file already beside the executable is copied there
// on first use, so its settings are not lost.
QString ChooseIniPath(const QString &executablePath, const QString &configFolder);
