// The remote control module: what the panel loads the first time it needs remote control. Its
// references to the instrument and the rest of the panel bind to the program's own copies, which
// the program exports.

#include "remote/Remoteprops.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT TRemoteMaker VeltraneRemoteMaker() {
    return &MakeRemoteControl;
}
