#pragma once

// The whole program's windows against the in-memory generator, with an INI file of their own.

#include "link/Prefs.h"
#include "panel/Program.h"
#include "platform/IniFiles.h"
#include "platform/Torrybtn.h"
#include "tests/common/LinkWait.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/MessageRecorder.h"
#include "tests/common/PanelIni.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

// The bytes of a frame as the generator expects it: command, data bytes most significant
// first, their XOR with the command; the handshake's "R" and "!" come from the generator.
inline QByteArray Frame(quint8 command, qint32 value) {
    static const QMap<int, int> lengths = {{1, 4},  {2, 4},  {7, 4},  {8, 4},   {3, 2},  {4, 2},
                                           {5, 2},  {6, 2},  {18, 2}, {10, 1},  {11, 1}, {13, 1},
                                           {15, 1}, {16, 1}, {17, 1}, {0x20, 1}};
    QByteArray bytes(1, char(command));
    quint8 check = command;
    for (int i = lengths.value(command) - 1; i >= 0; --i) {
        const quint8 b = quint8(quint32(value) >> (8 * i));
        bytes.append(char(b));
        check ^= b;
    }
    bytes.append(char(check));
    return bytes;
}

// The fifteen settings of the design state in command order, as the generator gets them.
inline QByteArray DesignStateFrames() {
    const QList<QPair<int, qint32>> settings = {
        {1, 1000000}, {2, 2000000}, {3, -600}, {4, 0},  {5, 0},  {6, 0},  {7, 10}, {8, 1000},
        {10, 0},      {11, 0},      {13, 2},   {15, 0}, {16, 0}, {17, 0}, {18, 0}};
    QByteArray bytes;
    for (const auto &[command, value] : settings)
        bytes += Frame(quint8(command), value);
    return bytes;
}

struct PanelUnderTest {
    QTemporaryDir dir;
    QString iniPath = dir.filePath("veltrane.ini");
    MemoryLinkPort port;
    MessageRecorder messages;
    std::unique_ptr<TPanelProgram> program;

    explicit PanelUnderTest(bool autoConnect = true) { WritePanelIni(iniPath, autoConnect); }
    // The program as it starts: the windows made, the main window activated.
    void Start() {
        TConnectionOptions options;
        options.Port = &port;
        options.Timeout = 20;
        program = std::make_unique<TPanelProgram>(iniPath, options);
        // The test gives the ticks; the window's own would come while a test waits for the link.
        program->MainForm.findChild<QTimer *>(QStringLiteral("Timer1"))->stop();
        Settle();
        Main().FormActivate();
        port.port.ClearLog();
    }
    // Until the link thread has done what it was given.
    void Settle() { QVERIFY(WaitForLink(Connection())); }
    // A tick of the panel's timer, and what it handed the link.
    void Tick() {
        Main().Timer1Timer();
        Settle();
    }
    // Closed as the user closes it, the windows destroyed as the program ends.
    void Stop() {
        Main().close();
        program.reset();
    }
    TMainForm &Main() { return program->MainForm; }
    TConnectionForm &Connection() { return program->ConnectionForm(); }
    TInstrument &Instrument() { return program->Instrument; }
    template <typename T = TTorryButton> T *Control(const QString &name) {
        T *control = program->MainForm.findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }
    TTorryButton *Btn(int number) { return Control(QStringLiteral("Btn%1").arg(number)); }
    void Click(int number) {
        QTest::mouseClick(Btn(number), Qt::LeftButton);
        Settle();
    }
    QByteArray Sent() const { return port.port.Sent(); }
    std::optional<qint32> Generator(quint8 command) const { return port.model.Register(command); }
};
