// What the cached digit cells save: one repaint of the panel's left display (345 x 65, 9 digits,
// green) copying the cached cells, against the same repaint rasterising the seven segment
// polygons of every digit on each paint. Prints the median of each and their ratio.

#include "controls/LcdDisplay.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The same display, drawing each cell from its polygons instead of copying its image.
class TPolygonLcdDisplay : public TLcdDisplay {
protected:
    void DrawCell(QPainter &painter, QPoint at, int cell) override {
        std::array<QColor, LcdSegmentCount> colours;
        for (int segment = 0; segment < LcdSegmentCount; ++segment)
            colours[segment] =
                ToQColor(LcdSegmentLit(cell, segment) ? LightOnColor() : LightOffColor());
        painter.translate(at);
        DrawLcdCell(painter, DigitWidth(), DigitHeight(), DigitLineWidth(), colours,
                    ToQColor(BackgroundColor()));
        painter.translate(-at);
    }
};

// The panel's left display showing its first frequency, 1 MHz, with the cursor on the thousands.
void SetUpLeftDisplay(TLcdDisplay &display) {
    display.resize(345, 65);
    display.SetNumDigits(9);
    display.SetDigitHeight(40);
    display.SetDigitWidth(22);
    display.SetDigitLineWidth(6);
    display.SetColorSchema(csGreen);
    display.SetDecimalPoint(0);
    display.SetNeededDigits(4);
    display.SetSymbols({syHz});
    display.SetValue(1000000);
}

void Repaint(benchmark::State &state, TLcdDisplay &display) {
    SetUpLeftDisplay(display);
    QPixmap screen(display.size());
    display.render(&screen); // the first paint sizes the off-screen image
    for (auto _ : state) {
        display.render(&screen);
        benchmark::ClobberMemory();
    }
}

void BM_RepaintFromCachedCells(benchmark::State &state) {
    TLcdDisplay display;
    Repaint(state, display);
}

void BM_RepaintRasterisingSegments(benchmark::State &state) {
    TPolygonLcdDisplay display;
    Repaint(state, display);
}

BENCHMARK(BM_RepaintFromCachedCells)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RepaintRasterisingSegments)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// Keeps the median times of each benchmark for the ratio. The processor time is the steadier
// figure on a machine that other work shares.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    struct TMedian {
        double Real = 0;
        double Cpu = 0;
    };
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                Medians[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                       run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, TMedian> Medians;
};

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto cached = reporter.Medians.find("BM_RepaintFromCachedCells");
    const auto rasterised = reporter.Medians.find("BM_RepaintRasterisingSegments");
    if (cached != reporter.Medians.end() && rasterised != reporter.Medians.end()) {
        const auto &[fast, slow] = std::pair(cached->second, rasterised->second);
        std::printf("\nOne repaint of the left display (345 x 65, 9 digits, green), medians:\n"
                    "  from the cached cells     %8.2f us processor, %8.2f us wall\n"
                    "  rasterising the segments  %8.2f us processor, %8.2f us wall\n"
                    "  the cache makes it %.1f times cheaper (processor), %.1f times (wall)\n",
                    fast.Cpu, fast.Real, slow.Cpu, slow.Real, slow.Cpu / fast.Cpu,
                    slow.Real / fast.Real);
    }
    return 0;
}
