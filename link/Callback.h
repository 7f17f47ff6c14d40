#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>

// A callback that runs unless the object it belongs to has gone by the time it is called; one
// given without an object always runs, and none stays none. Results of the link thread arrive
// later than the caller may live.
template <typename... Args>
std::function<void(Args...)> UnlessGone(QObject *context, std::function<void(Args...)> done) {
    if (!done || !context)
        return done;
    return [receiver = QPointer<QObject>(context), done = std::move(done)](Args... args) {
        if (receiver)
            done(std::forward<Args>(args)...);
    };
}
