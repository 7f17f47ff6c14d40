/*
 * The opener lives in a function-local static that starts as the desktop handler. ShellOpen calls
 * the current one, and SetShellOpenFunction swaps it and returns the previous, so a test can put
 * it back.
 */
#include "platform/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

void OpenWithDesktop(const QString &target) {
    QDesktopServices::openUrl(QUrl(target));
}

TShellOpenFunction &CurrentFunction() {
    static TShellOpenFunction function = OpenWithDesktop;
    return function;
}

} // namespace

void ShellOpen(const QString &target) {
    CurrentFunction()(target);
}

TShellOpenFunction SetShellOpenFunction(TShellOpenFunction function) {
    TShellOpenFunction previous = CurrentFunction();
    CurrentFunction() = function ? std::move(function) : TShellOpenFunction(OpenWithDesktop);
    return previous;
}
