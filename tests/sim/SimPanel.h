#pragma once

// The panel's side of an end-to-end test: serial port driver, cache and protocol on the link of
// a veltrane-sim of the test's own.

#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "platform/ComDrv32.h"
#include "tests/common/SimProcess.h"

struct SimPanel {
    TCommPortDriver driver;
    RegisterCache cache;
    CommandProtocol protocol{driver, cache};

    explicit SimPanel(const SimProcess &sim, int inputTimeout = 300) {
        driver.SetComPortDevice(sim.LinkPath());
        driver.SetInputTimeout(inputTimeout);
        driver.SetOutputTimeout(300);
        driver.OpenPort();
    }
};
