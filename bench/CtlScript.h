#pragma once

// veltrane-ctl as a script drives the generator, for the remote benchmarks to set their clients
// against: `veltrane-ctl run -` over a script of frequency settings, against veltrane-sim.

#include "tests/common/PanelIni.h"
#include "tests/common/SimProcess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>

#ifndef VELTRANE_CTL_EXECUTABLE
#error "VELTRANE_CTL_EXECUTABLE must name the veltrane-ctl program"
#endif

// Milliseconds a frame over the benchmark's iterations, each one run of a script of lines
// settings; none when a run failed, which the state then reports.
inline std::optional<double> CtlMsPerFrame(benchmark::State &state, int lines) {
    SimProcess sim({}, SimProcess::WithoutStateFile);
    QTemporaryDir dir;
    const QString ini = dir.filePath("veltrane.ini");
    WritePanelIni(ini, false);
    QByteArray script;
    for (int i = 0; i < lines; ++i)
        script += "set freq1 " + QByteArray::number(1000 + i) + "\n";
    QElapsedTimer elapsed;
    qint64 nanoseconds = 0;
    for (auto _ : state) {
        elapsed.start();
        QProcess ctl;
        ctl.start(QStringLiteral(VELTRANE_CTL_EXECUTABLE),
                  {"--ini", ini, "--port", sim.LinkPath(), "run", "-"});
        ctl.write(script);
        ctl.closeWriteChannel();
        if (!ctl.waitForFinished(120000) || ctl.exitCode() != 0) {
            state.SkipWithError("veltrane-ctl run failed");
            return std::nullopt;
        }
        nanoseconds += elapsed.nsecsElapsed();
    }
    return double(nanoseconds) / 1e6 / double(state.iterations()) / lines;
}
