// Writes the picture of the front panel at work: the main window with an INI file of its own in a
// temporary folder, connected to the virtual generator (veltrane-sim on a pseudo-terminal of this
// program's own), its state sent, and the automatic frequency sweep chosen, so that the sweep's
// parameter buttons are lit beside the frequencies. The picture shows a working link or none: when
// the link does not come up, or the status bar shows anything but the last setting's success, the
// program says what it found, writes nothing and fails.
//
//   shot_main_window [output.png]      (default docs/main-window.png)

#include "controls/LcdDisplay.h"
#include "panel/Application.h"
#include "panel/Program.h"
#include "platform/Torrybtn.h"
#include "tests/common/PanelIni.h"

#include "tools/PictureTool.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#ifndef VELTRANE_SIM_EXECUTABLE
#error "VELTRANE_SIM_EXECUTABLE must name the veltrane-sim program"
#endif

namespace {

// How long the generator and the link get for each step; they need milliseconds.
constexpr int StepTimeoutMs = 10000;

// The function chosen for the picture: "Automatic frequency sweep" lights both frequencies, the
// sweep resolution and the sweep step.
const char *const SweepButton = "Btn3";

const char *const Success = "Last setting was succesful";

void Fail(const QString &message) {
    std::fprintf(stderr, "shot_main_window: %s\n", qPrintable(message));
}

// veltrane-sim serving a link in a folder of its own, for as long as this object lives.
class VirtualGenerator {
public:
    VirtualGenerator() { process_.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~VirtualGenerator() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(1000);
        }
    }

    QString LinkPath() const { return dir_.filePath("generator"); }

    // Starts the program and waits for its first line, which it prints once the link is in place.
    bool Start(QString &error) {
        process_.start(QStringLiteral(VELTRANE_SIM_EXECUTABLE), {LinkPath()});
        if (!process_.waitForStarted(StepTimeoutMs)) {
            error = QStringLiteral("cannot start %1: %2")
                        .arg(QStringLiteral(VELTRANE_SIM_EXECUTABLE), process_.errorString());
            return false;
        }
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(StepTimeoutMs)) {
                error = QStringLiteral("veltrane-sim put no link at %1").arg(LinkPath());
                return false;
            }
        }
        const QByteArray line = process_.readLine().trimmed();
        if (!line.startsWith("generator on ")) {
            error = QStringLiteral("veltrane-sim said \"%1\"").arg(QString::fromLocal8Bit(line));
            return false;
        }
        return true;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// Until the link thread has done every exchange it was given and its results were delivered.
bool WaitForLink(TConnectionForm &connection) {
    if (connection.LinkIdle())
        return true;
    QEventLoop loop;
    QObject::connect(&connection, &TConnectionForm::LinkFellIdle, &loop, &QEventLoop::quit);
    QTimer::singleShot(StepTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return connection.LinkIdle();
}

// What keeps the window from showing a working link; empty when nothing does.
QStringList Faults(TPanelProgram &program) {
    QStringList faults;
    if (!program.ConnectionForm().IsConnected())
        faults << QStringLiteral("the link is down");
    else if (!program.ConnectionForm().Answering())
        faults << QStringLiteral("the generator does not answer");
    const auto *led = program.MainForm.findChild<TTorryButton *>(QStringLiteral("Btn41"));
    if (!led || !led->LedOn())
        faults << QStringLiteral("\"Connected\" is not lit");
    const QStringList expected = {QString(), QString(), QString::fromLatin1(Success)};
    for (int panel = 0; panel < int(expected.size()); ++panel) {
        const QString text = program.MainForm.StatusText(panel);
        if (text != expected[panel])
            faults << QStringLiteral("status panel %1 reads \"%2\"").arg(panel + 1).arg(text);
    }
    return faults;
}

QImage DrawPanelAtWork() {
    InstallPanelFonts();
    VirtualGenerator generator;
    QString error;
    if (!generator.Start(error)) {
        Fail(error);
        return {};
    }
    QTemporaryDir dir;
    const QString iniPath = dir.filePath("veltrane.ini");
    WritePanelIni(iniPath, true, generator.LinkPath());

    auto program = std::make_unique<TPanelProgram>(iniPath);
    TConnectionForm &connection = program->ConnectionForm();
    TMainForm &window = program->MainForm;
    if (!WaitForLink(connection) || !connection.IsConnected() || !connection.Answering()) {
        Fail(QStringLiteral("the link to the virtual generator at %1 did not come up")
                 .arg(generator.LinkPath()));
        return {};
    }
    window.show();
    window.FormActivate();
    // The first tick sends the state the window starts with.
    window.Timer1Timer();
    if (!WaitForLink(connection)) {
        Fail(QStringLiteral("the generator took no settings"));
        return {};
    }
    auto *sweep = window.findChild<TTorryButton *>(QString::fromLatin1(SweepButton));
    if (!sweep) {
        Fail(QStringLiteral("the window has no button %1").arg(QString::fromLatin1(SweepButton)));
        return {};
    }
    window.FunctionChange(sweep);
    if (!WaitForLink(connection)) {
        Fail(QStringLiteral("the generator took no function"));
        return {};
    }
    // A tick writes the last setting's result over the function's own message.
    window.Timer1Timer();
    WaitForLink(connection);

    const QStringList faults = Faults(*program);
    if (!faults.isEmpty()) {
        Fail(QStringLiteral("the panel is not at work: ") + faults.join(QStringLiteral("; ")));
        return {};
    }
    // The edited digit as it shows between blinks.
    window.ActiveDisplay()->BlinkCursor(true);
    // The whole window as the desktop shows it, menu and status bar included.
    const QImage picture = window.grab().toImage();
    // The panel leaves the link before the generator goes.
    window.close();
    program.reset();
    return picture;
}

} // namespace

int main(int argc, char **argv) {
    return RunPictureTool(argc, argv, "docs/main-window.png",
                          [](QApplication &) { return DrawPanelAtWork(); });
}
