#pragma once

// Programs a test runs to the end while its own event loop goes on, so a server in the test's
// process keeps serving them: the clients nobody here wrote, and our own tools.

#include <QByteArray>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// PyVISA comes with Debian's own Python, whatever else is first on the PATH.
inline const QString Python = QStringLiteral("/usr/bin/python3");

inline QString LxiProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("lxi"));
}

struct TRun {
    int Exit = -1;
    QByteArray Output;
    QByteArray Errors;
};

inline TRun RunProgram(const QString &program, const QStringList &arguments,
                       const QByteArray &input = {}) {
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForStarted(10000)) {
        run.Errors = "did not start";
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!finished.wait(60000)) {
        process.kill();
        process.waitForFinished(5000);
        run.Errors = "did not finish";
        return run;
    }
    run.Exit = process.exitCode();
    run.Output = process.readAllStandardOutput();
    run.Errors = process.readAllStandardError();
    return run;
}

// `lxi scpi --raw` sends one line to the server at port and prints the reply.
inline TRun RunLxi(quint16 port, const QString &line) {
    return RunProgram(LxiProgram(), {QStringLiteral("scpi"), QStringLiteral("--raw"),
                                     QStringLiteral("-a"), QStringLiteral("127.0.0.1"),
                                     QStringLiteral("-p"), QString::number(port), line});
}
