// Writes a picture of the front panel as a user first sees it: the main window with a fresh INI
// file of its own in a temporary folder, no port opened, after its activation.
//
//   shot_main_window [output.png]      (default docs/main-window.png)

#include "panel/Application.h"
#include "panel/Program.h"
#include "platform/IniFiles.h"

#include "tools/PictureTool.h"

#include <QTemporaryDir>

int main(int argc, char **argv) {
    return RunPictureTool(argc, argv, "docs/main-window.png", [](QApplication &) {
        InstallPanelFonts();
        QTemporaryDir dir;
        const QString iniPath = dir.filePath("veltrane.ini");
        {
            TIniFile ini(iniPath);
            ini.WriteBool("Connection", "AutoConnect", false);
            ini.UpdateFile();
        }
        TPanelProgram program(iniPath);
        program.MainForm.show();
        program.MainForm.FormActivate();
        // Four ticks: the status line is written and the cursor digit, blanked by the first
        // tick, is shown again by the fourth.
        for (int tick = 0; tick < 4; ++tick)
            program.MainForm.Timer1Timer();
        QApplication::processEvents();
        // The whole window as the desktop shows it, menu and status bar included.
        return program.MainForm.grab().toImage();
    });
}
