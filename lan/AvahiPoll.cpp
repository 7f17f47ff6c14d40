#include "lan/AvahiPoll.h"

#include <avahi-common/timeval.h>

#include <QSocketNotifier>
#include <QTimer>
#include <limits>
#include <memory>

// Avahi frees a watch or a time-out from inside its own callback as often as from outside. The
// notifiers and timers are therefore let go with deleteLater, and a callback touches nothing of
// its watch once Avahi's function has returned.

struct AvahiWatch {
    int Fd = -1;
    AvahiWatchEvent Wanted = AvahiWatchEvent(0);
    // What the last dispatch saw, as avahi asks for it from inside its callback.
    AvahiWatchEvent Seen = AvahiWatchEvent(0);
    AvahiWatchCallback Callback = nullptr;
    void *Userdata = nullptr;
    QSocketNotifier *Read = nullptr;
    QSocketNotifier *Write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback Callback = nullptr;
    void *Userdata = nullptr;
    QTimer *Timer = nullptr;
};

namespace {

void Dispatch(AvahiWatch *watch, AvahiWatchEvent event) {
    watch->Seen = event;
    // The callback may free the watch: nothing of it is touched afterwards.
    watch->Callback(watch, watch->Fd, event, watch->Userdata);
}

void WatchUpdate(AvahiWatch *watch, AvahiWatchEvent event) {
    watch->Wanted = event;
    watch->Read->setEnabled((event & (AVAHI_WATCH_IN | AVAHI_WATCH_HUP | AVAHI_WATCH_ERR)) != 0);
    watch->Write->setEnabled((event & AVAHI_WATCH_OUT) != 0);
}

QObject *OwnerOf(const AvahiPoll *api) {
    return static_cast<TAvahiPoll *>(api->userdata)->Owner();
}

AvahiWatch *WatchNew(const AvahiPoll *api, int fd, AvahiWatchEvent event,
                     AvahiWatchCallback callback, void *userdata) {
    auto *watch = new AvahiWatch;
    watch->Fd = fd;
    watch->Callback = callback;
    watch->Userdata = userdata;
    watch->Read = new QSocketNotifier(fd, QSocketNotifier::Read, OwnerOf(api));
    watch->Write = new QSocketNotifier(fd, QSocketNotifier::Write, OwnerOf(api));
    QObject::connect(watch->Read, &QSocketNotifier::activated, watch->Read,
                     [watch] { Dispatch(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->Write, &QSocketNotifier::activated, watch->Write,
                     [watch] { Dispatch(watch, AVAHI_WATCH_OUT); });
    WatchUpdate(watch, event);
    return watch;
}

AvahiWatchEvent WatchGetEvents(AvahiWatch *watch) {
    return watch->Seen;
}

void WatchFree(AvahiWatch *watch) {
    for (QSocketNotifier *notifier : {watch->Read, watch->Write}) {
        notifier->setEnabled(false);
        notifier->disconnect();
        notifier->deleteLater();
    }
    delete watch;
}

void TimeoutUpdate(AvahiTimeout *timeout, const struct timeval *tv) {
    if (!tv) {
        timeout->Timer->stop();
        return;
    }
    // avahi_age is how long ago tv was: negative for a time still to come.
    const AvahiUsec remaining = -avahi_age(tv);
    const qint64 milliseconds = remaining <= 0 ? 0 : (remaining + 999) / 1000;
    timeout->Timer->start(int(std::min<qint64>(milliseconds, std::numeric_limits<int>::max())));
}

AvahiTimeout *TimeoutNew(const AvahiPoll *api, const struct timeval *tv,
                         AvahiTimeoutCallback callback, void *userdata) {
    auto *timeout = new AvahiTimeout;
    timeout->Callback = callback;
    timeout->Userdata = userdata;
    timeout->Timer = new QTimer(OwnerOf(api));
    timeout->Timer->setSingleShot(true);
    QObject::connect(timeout->Timer, &QTimer::timeout, timeout->Timer,
                     [timeout] { timeout->Callback(timeout, timeout->Userdata); });
    TimeoutUpdate(timeout, tv);
    return timeout;
}

void TimeoutFree(AvahiTimeout *timeout) {
    timeout->Timer->stop();
    timeout->Timer->disconnect();
    timeout->Timer->deleteLater();
    delete timeout;
}

} // namespace

TAvahiPoll::TAvahiPoll() {
    api_.userdata = this;
    api_.watch_new = WatchNew;
    api_.watch_update = WatchUpdate;
    api_.watch_get_events = WatchGetEvents;
    api_.watch_free = WatchFree;
    api_.timeout_new = TimeoutNew;
    api_.timeout_update = TimeoutUpdate;
    api_.timeout_free = TimeoutFree;
}
