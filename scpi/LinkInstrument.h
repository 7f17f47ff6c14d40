#pragma once

// The instrument of a program that holds a link to the generator: a change goes out as soon as
// the link is free, not only at the next tick, and *OPC? waits for the generator's
// acknowledgements. The panel window and the headless server both build on it.

#include "scpi/ModelInstrument.h"

#include <QObject>
#include <QPointer>

class TLink;

class TLinkInstrument : public TModelInstrument {
public:
    // Answers to waits go to context's thread and are dropped once context is gone.
    TLinkInstrument(TPanelModel &model, TLink &link, QObject *context);

    // The link's own answer: every setting stored so far acknowledged, or a send of one failed
    // (or the link is down).
    void WhenSettled(std::function<void(bool ok)> done) override;

private:
    TLink &link_;
    QPointer<QObject> context_;
};
