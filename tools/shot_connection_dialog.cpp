// Writes a picture of the "Connection properties" window as a user first sees it, with an INI
// file of its own in a temporary folder and no port opened.
//
//   shot_connection_dialog [output.png]      (default docs/connection-dialog.png)

#include "link/Prefs.h"
#include "platform/IniFiles.h"

#include "tools/PictureTool.h"

#include <QTemporaryDir>

int main(int argc, char **argv) {
    return RunPictureTool(argc, argv, "docs/connection-dialog.png", [](QApplication &) {
        QTemporaryDir dir;
        const QString iniPath = dir.filePath("veltrane.ini");
        {
            TIniFile ini(iniPath);
            ini.WriteInteger("Connection", "Port", 0);
            ini.WriteBool("Connection", "AutoConnect", false);
            ini.UpdateFile();
        }
        TLink link(nullptr, TCommPortDriver::DefaultTimeout);
        TConnectionForm form(link, iniPath);
        form.show();
        QApplication::processEvents();
        return form.grab().toImage();
    });
}
