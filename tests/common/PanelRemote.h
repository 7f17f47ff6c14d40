#pragma once

// Remote control in a test of the panel program: linked in, not loaded as a module, and reached
// as the dialog it is.

#include "panel/Program.h"
#include "remote/Remoteprops.h"

inline TRemoteForm &RemoteFormOf(TPanelProgram &program) {
    return static_cast<TRemoteForm &>(*program.RemoteControl());
}
