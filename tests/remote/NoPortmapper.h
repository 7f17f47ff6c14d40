#pragma once

// The panel's VXI-11 server in a test that is not about it: it must neither register with the
// machine's rpcbind nor answer on the machine's port 111.

#include "remote/Remoteprops.h"

inline void KeepPortmapperAlone(TRemoteForm &form) {
    form.Vxi11Server().RpcbindSocket.clear();
    form.Vxi11Server().OwnPortmapper = false;
}
