/*
 * Finds the remote control maker, either by loading a shared module or, when the build has no
 * module, by returning the linked-in MakeRemoteControl. Loading tries the program's own directory
 * first, then the module directory beneath it. The first maker resolved is kept in a
 * function-local static, so later calls skip the search, while a failed search is tried again on
 * the next call.
 */
#include "panel/RemoteLoader.h"

#ifdef VELTRANE_REMOTE_MODULE

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

TRemoteMaker LoadRemoteMaker(QString &error) {
    static TRemoteMaker maker = nullptr;
    if (maker)
        return maker;
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString places[] = {
        programDir.filePath(QStringLiteral(VELTRANE_REMOTE_MODULE)),
        programDir.filePath(QStringLiteral(VELTRANE_REMOTE_MODULE_DIR "/" VELTRANE_REMOTE_MODULE))};
    QStringList errors;
    for (const QString &place : places) {
        if (!QFile::exists(place))
            continue;
        QLibrary module(QDir::cleanPath(place));
        // Its servers and windows live until the program ends.
        module.setLoadHints(QLibrary::PreventUnloadHint);
        using TEntry = TRemoteMaker (*)();
        if (const auto entry =
                reinterpret_cast<TEntry>(module.resolve(VELTRANE_REMOTE_MAKER_SYMBOL))) {
            maker = entry();
            return maker;
        }
        errors << module.errorString();
    }
    // The installed path is named only when no candidate file exists; otherwise each module's load
    // error is joined.
    error = errors.isEmpty() ? QStringLiteral("%1 is missing; install the program again.")
                                   .arg(QDir::cleanPath(places[1]))
                             : errors.join(QStringLiteral("; "));
    return nullptr;
}

#else

#include "remote/Remoteprops.h"

TRemoteMaker LoadRemoteMaker(QString &) {
    return &MakeRemoteControl;
}

#endif
