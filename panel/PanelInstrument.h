#pragma once

// The front panel as remote clients drive it: a change goes through the main window's model as
// a knob or a button makes it, shows on the displays and LEDs at once and goes to the link as
// soon as it is free; the memories are the File menu's, and *OPC? waits for the link.

#include "scpi/LinkInstrument.h"

class TConnectionForm;
class TMainForm;

class TPanelInstrument : public TLinkInstrument {
public:
    TPanelInstrument(TMainForm &form, TConnectionForm &connection);

    // As "Remember settings" with the description in use kept and the present time, without
    // the dialog.
    void Save(int memory) override;
    // As "Recall settings".
    bool Recall(int memory) override;

private:
    TMainForm &form_;
    TConnectionForm &connection_;
};
