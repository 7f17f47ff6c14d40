// Start-up probe for bench_startup: starts as the front panel program does (its application,
// its windows on the given INI file, the main window shown). When the first frame of the window
// has been painted and handed to the platform, it prints the monotonic clock of that moment, its
// peak resident memory, its processor time and the clock at each step of the start on one line
// (see bench/FirstFrameProbe.h), and quits. The reference windows are veltrane_reference_window.
//
//   veltrane_startup_probe panel INIFILE
//
// activated in the line says whether the panel had loaded its INI file before that frame.

#include "bench/FirstFrameProbe.h"
#include "panel/Application.h"
#include "panel/Program.h"
#include "platform/MessageBox.h"

#include <cstring>

namespace {

int RunPanel(int argc, char **argv) {
    TStartSteps steps;
    steps.Main = MonotonicNanoseconds();
    TFirstFrameProbe<TApplication> app(argc, argv);
    steps.Application = MonotonicNanoseconds();
    // As the program itself starts.
    SetApplicationTitle(QStringLiteral("Veltrane front panel"));
    TPanelProgram program(QString::fromLocal8Bit(argv[2]));
    steps.Built = MonotonicNanoseconds();
    app.WatchFirstFrame(&program.MainForm, [&program, &steps] {
        ReportFrame(program.MainForm, program.MainForm.Activated(), steps);
    });
    program.MainForm.show();
    steps.Shown = MonotonicNanoseconds();
    return app.exec();
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "panel") == 0)
        return RunPanel(argc, argv);
    std::fprintf(stderr, "usage: %s panel INIFILE\n", argv[0]);
    return 2;
}
