#pragma once

// The errors a remote client is told about, with the numbers and texts instruments use, and the
// queue that keeps them for SYSTem:ERRor? until the client reads them.

#include <QByteArray>
#include <QString>
#include <deque>

enum TScpiError : int {
    seNoError = 0,
    seCommand = -100,
    seSyntax = -102,
    seParameterNotAllowed = -108,
    seMissingParameter = -109,
    seUndefinedHeader = -113,
    seInvalidSuffix = -131,
    seExecution = -200,
    seParameter = -220,
    seDataOutOfRange = -222,
    seIllegalParameterValue = -224,
    seDeviceSpecific = -300,
    seQueueOverflow = -350,
    seInputBufferOverrun = -363,
};

// "Undefined header" for -113; empty for a number that is not one of ours.
QString ScpiErrorText(int code);

// One entry of the queue: the number, and what the client reads: the standard text, followed
// after a ";" by what went wrong where there is more to say.
struct TScpiErrorEntry {
    int Code = seNoError;
    QString Detail;
    // 0,"No error" or -222,"Data out of range;..." as SYSTem:ERRor? answers.
    QByteArray Response() const;
};

// First in, first out, of bounded length: when it is full, the newest entry gives way to
// -350 "Queue overflow", so the client learns that errors were lost and still reads the
// oldest ones.
class TScpiErrorQueue {
public:
    static constexpr int Capacity = 20;

    void Push(int code, const QString &detail = {});
    // The oldest entry, taken off the queue; 0,"No error" when there is none.
    TScpiErrorEntry Next();
    int Count() const { return int(entries_.size()); }
    void Clear() { entries_.clear(); }

private:
    std::deque<TScpiErrorEntry> entries_;
};
