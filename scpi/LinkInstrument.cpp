/*
 * Forwards Kick to the link's pending send and answers WhenSettled through the link, failing at
 * once once the context object is gone.
 */
#include "scpi/LinkInstrument.h"

#include "link/Link.h"

TLinkInstrument::TLinkInstrument(TPanelModel &model, TLink &link, QObject *context)
    : TModelInstrument(model, link.Cache()), link_(link), context_(context) {
    Kick = [this] { link_.SendPending(); };
}

void TLinkInstrument::WhenSettled(std::function<void(bool ok)> done) {
    if (!context_) {
        done(false);
        return;
    }
    link_.WhenSettled(context_, std::move(done));
}
