#pragma once

// One engine over an instrument, with what it wrote kept, for tests that speak SCPI to it line
// by line.

#include "scpi/ScpiEngine.h"

#include <QByteArray>
#include <QList>

class TSession {
public:
    explicit TSession(TScpiInstrument &instrument)
        : engine_(instrument, [this](const QByteArray &reply) { Output += reply; }) {}

    QByteArray Output;

    TScpiEngine &Engine() { return engine_; }
    // The replies to one line, without the line end.
    QByteArray Send(const QByteArray &line) {
        Output.clear();
        engine_.Receive(line + '\n');
        return Output.endsWith('\n') ? Output.chopped(1) : Output;
    }
    // The error numbers waiting in the queue, oldest first; the queue stays as it was.
    QList<int> ErrorCodes() const {
        TScpiErrorQueue queue = engine_.Errors();
        QList<int> codes;
        while (queue.Count() > 0)
            codes.append(queue.Next().Code);
        return codes;
    }

private:
    TScpiEngine engine_;
};
