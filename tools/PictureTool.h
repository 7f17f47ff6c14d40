#pragma once

// The frame of the programs that write the pictures under docs/: an application on the offscreen
// platform unless another was asked for, the output file from the command line or the default,
// and the save with its message. A draw that cannot show what the picture is for says why and
// returns no picture; then nothing is written and the program fails.

#include <QApplication>
#include <QImage>
#include <QString>
#include <cstdio>
#include <functional>

inline int RunPictureTool(int argc, char **argv, const char *defaultOutput,
                          const std::function<QImage(QApplication &)> &draw) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLatin1(defaultOutput);
    const QImage picture = draw(app);
    if (picture.isNull())
        return 1;
    if (!picture.save(output, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s: %d x %d\n", qPrintable(output), picture.width(), picture.height());
    return 0;
}
