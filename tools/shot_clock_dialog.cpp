// Writes a picture of the "Speed settings" window: as it first opens with the link down (left),
// and refusing a PLL multiplier of 16 (right). An INI file of its own in a temporary folder; no
// port is opened.
//
//   shot_clock_dialog [output.png]      (default docs/clock-dialog.png)

#include "clock/Speedprops.h"
#include "clock/SpinEdit.h"
#include "model/Instrument.h"
#include "platform/ComDrv32.h"
#include "platform/IniFiles.h"

#include "tools/PictureTool.h"

#include <QPainter>
#include <QTemporaryDir>

namespace {

constexpr int Gap = 16;

QImage Grab(TSpeedForm &form) {
    form.show();
    QApplication::processEvents();
    return form.grab().toImage();
}

} // namespace

int main(int argc, char **argv) {
    return RunPictureTool(argc, argv, "docs/clock-dialog.png", [](QApplication &) {
        QTemporaryDir dir;
        const QString iniPath = dir.filePath("veltrane.ini");
        {
            TIniFile ini(iniPath);
            ini.WriteBool("Connection", "AutoConnect", false);
            ini.UpdateFile();
        }
        TInstrument instrument(iniPath, nullptr, TCommPortDriver::DefaultTimeout);
        TSpeedForm form(instrument);
        const QImage opened = Grab(form);
        form.findChild<TSpinEdit *>("PLLVal")->SetValue(16);
        const QImage refusing = Grab(form);

        QImage picture(opened.width() + Gap + refusing.width(),
                       qMax(opened.height(), refusing.height()), QImage::Format_ARGB32);
        picture.setDevicePixelRatio(opened.devicePixelRatio());
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawImage(0, 0, opened);
        painter.drawImage(opened.width() / opened.devicePixelRatio() + Gap, 0, refusing);
        return picture;
    });
}
