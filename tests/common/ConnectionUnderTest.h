#pragma once

// The connection window over a link of its own, ended as the program ends them: the link sends
// what is pending and is left, then the window writes its settings.

#include "link/Link.h"
#include "link/Prefs.h"
#include "platform/MessageBox.h"

struct LinkOfItsOwn {
    TLink link;
    explicit LinkOfItsOwn(const TConnectionOptions &options)
        : link(options.Port, options.Timeout) {}
};

class ConnectionUnderTest : public LinkOfItsOwn, public TConnectionForm {
public:
    ConnectionUnderTest(const QString &iniFileName, const TConnectionOptions &options = {})
        : LinkOfItsOwn(options), TConnectionForm(link, iniFileName, options) {}
    ~ConnectionUnderTest() override {
        if (const QString violation = link.Finish(); !violation.isEmpty())
            ShowMessage(violation);
    }
};
