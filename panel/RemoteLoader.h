#pragma once

#include "remote/RemoteControl.h"

#include <QString>

// The maker of remote control. Where remote control is a module, it is loaded on the first call:
// from beside the program (a build tree), else from where the installation puts it; none then,
// with error saying why. Elsewhere it is linked into the program.
TRemoteMaker LoadRemoteMaker(QString &error);
