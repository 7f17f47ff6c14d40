// Points the panel's chosen port at the virtual generator, for a first start without hardware:
// in the INI file given, the device of the chosen COM port becomes LINK and auto-connect is
// switched on, but only where the file names no device for that port yet, so a choice the user
// made is kept.
//
//   use_virtual_generator INI LINK

#include "link/Connection.h"
#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: use_virtual_generator INI LINK\n");
        return 2;
    }
    const QString iniPath = QString::fromLocal8Bit(argv[1]);
    const QString link = QString::fromLocal8Bit(argv[2]);
    try {
        TIniFile ini(iniPath);
        const int index = qBound(0, ReadConnectionSettings(ini).PortIndex, 15);
        QMap<int, QString> devices = ReadPortDevices(ini);
        if (!devices.value(index).trimmed().isEmpty()) {
            std::printf("COM%d stays %s\n", index + 1, qPrintable(devices.value(index)));
            return 0;
        }
        devices.insert(index, link);
        WritePortDevices(ini, devices);
        WriteConnectionSettings(ini, {index, true});
        ini.UpdateFile();
        std::printf("COM%d is now the virtual generator at %s\n", index + 1, qPrintable(link));
    } catch (const ERuleViolation &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
