#pragma once

#include <QString>
#include <functional>

// Hands a link, a mailto: target or a web address, to the desktop's default mail program or
// browser. The outcome is not reported: where nothing can open it, nothing happens. Tests put a
// recorder in its place, so no test starts a mail program.
using TShellOpenFunction = std::function<void(const QString &target)>;

void ShellOpen(const QString &target);

// Replaces how links are opened and returns the function in use before; an empty function
// brings back the desktop's handler.
TShellOpenFunction SetShellOpenFunction(TShellOpenFunction function);
