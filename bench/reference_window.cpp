// The reference windows of the start-up benchmark, in a program of their own that links Qt
// Widgets alone, as any plain Qt program would: the libraries the front panel loads beyond that
// count against the panel, not against its references.
//
//   veltrane_reference_window bare WIDTH HEIGHT     (an empty QWidget)
//   veltrane_reference_window menu WIDTH HEIGHT     (a main window with a one-menu menu bar)
//
// It prints the start-up probe's line at its first frame and quits.

#include "bench/FirstFrameProbe.h"

#include <QMainWindow>
#include <QMenuBar>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A window of the given size: an empty QWidget, or a main window whose menu bar holds one menu,
// the least a window with text needs (the font system and text shaping).
int RunReference(int argc, char **argv, bool withMenu) {
    TStartSteps steps;
    steps.Main = MonotonicNanoseconds();
    TFirstFrameProbe<QApplication> app(argc, argv);
    steps.Application = MonotonicNanoseconds();
    std::unique_ptr<QWidget> window;
    if (withMenu) {
        auto mainWindow = std::make_unique<QMainWindow>();
        mainWindow->menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
        window = std::move(mainWindow);
    } else {
        window = std::make_unique<QWidget>();
    }
    window->setWindowTitle(QStringLiteral("Bare window"));
    window->setFixedSize(std::atoi(argv[2]), std::atoi(argv[3]));
    steps.Built = MonotonicNanoseconds();
    app.WatchFirstFrame(window.get(), [&window, &steps] { ReportFrame(*window, false, steps); });
    window->show();
    steps.Shown = MonotonicNanoseconds();
    return app.exec();
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "bare") == 0)
        return RunReference(argc, argv, false);
    if (argc == 4 && std::strcmp(argv[1], "menu") == 0)
        return RunReference(argc, argv, true);
    std::fprintf(stderr, "usage: %s bare WIDTH HEIGHT | menu WIDTH HEIGHT\n", argv[0]);
    return 2;
}
