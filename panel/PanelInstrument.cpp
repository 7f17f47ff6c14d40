#include "panel/PanelInstrument.h"

#include "link/Prefs.h"
#include "panel/Main.h"
#include "platform/RuleViolation.h"

#include <QDateTime>

TPanelInstrument::TPanelInstrument(TMainForm &form, TConnectionForm &connection)
    : TLinkInstrument(form.model_, connection.Link(), &form), form_(form), connection_(connection) {
    Changed = [this] { form_.ShowRemoteChange(); };
}

void TPanelInstrument::Save(int memory) {
    connection_.SetCreated(QDateTime::currentDateTime());
    form_.RememberSettings(memory);
}

bool TPanelInstrument::Recall(int memory) {
    // The window has shown what a refused record loaded; it goes out all the same, as the
    // menu's recall sends it with the next ticks.
    try {
        if (!form_.RecallSettings(memory))
            return false;
    } catch (const ERuleViolation &) {
        Done();
        throw;
    }
    Done();
    return true;
}
