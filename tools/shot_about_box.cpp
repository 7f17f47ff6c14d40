// Writes a picture of the "About" box as a user sees it, with the program's own picture,
// version and links.
//
//   shot_about_box [output.png]      (default docs/about-box.png)

#include "about/About.h"

#include "tools/PictureTool.h"

int main(int argc, char **argv) {
    return RunPictureTool(argc, argv, "docs/about-box.png", [](QApplication &) {
        TAboutBox box;
        box.show();
        QApplication::processEvents();
        return box.grab().toImage();
    });
}
