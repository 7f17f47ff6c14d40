#pragma once

// Avahi's main-loop interface answered by the Qt event loop of the thread that creates it: a
// watched descriptor is a pair of socket notifiers, a time-out a single-shot timer. So the
// DNS-SD client runs on the application's own loop and no thread ever blocks on it.

#include <avahi-common/watch.h>

#include <QObject>

class TAvahiPoll {
public:
    TAvahiPoll();
    TAvahiPoll(const TAvahiPoll &) = delete;
    TAvahiPoll &operator=(const TAvahiPoll &) = delete;

    // What avahi_client_new takes; valid while this object lives, which must be longer than
    // every client made with it.
    const AvahiPoll *Api() const { return &api_; }
    QObject *Owner() { return &owner_; }

private:
    AvahiPoll api_;
    // Parent of every notifier and timer, so none outlives the loop's end unfreed.
    QObject owner_;
};
