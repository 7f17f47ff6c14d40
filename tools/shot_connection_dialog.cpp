// Writes a picture of the "Connection properties" window as a user first sees it, with an INI
// file of its own in a temporary folder and no port opened.
//
//   shot_connection_dialog [output.png]      (default docs/connection-dialog.png)

#include "link/Prefs.h"
#include "platform/IniFiles.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/connection-dialog.png");

    QTemporaryDir dir;
    const QString iniPath = dir.filePath("veltrane.ini");
    {
        TIniFile ini(iniPath);
        ini.WriteInteger("Connection", "Port", 0);
        ini.WriteBool("Connection", "AutoConnect", false);
        ini.UpdateFile();
    }
    TConnectionForm form(iniPath);
    form.show();
    QApplication::processEvents();
    if (!form.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
