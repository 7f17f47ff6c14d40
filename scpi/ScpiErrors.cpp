/*
 * Turns error numbers into their standard texts, writes a queue entry in the form SYSTem:ERRor?
 * answers, and keeps the bounded queue that Push fills and Next drains. Next on an empty queue
 * returns a default entry, which Response writes as 0,"No error".
 */
#include "scpi/ScpiErrors.h"

QString ScpiErrorText(int code) {
    switch (code) {
    case seNoError:
        return QStringLiteral("No error");
    case seCommand:
        return QStringLiteral("Command error");
    case seSyntax:
        return QStringLiteral("Syntax error");
    case seParameterNotAllowed:
        return QStringLiteral("Parameter not allowed");
    case seMissingParameter:
        return QStringLiteral("Missing parameter");
    case seUndefinedHeader:
        return QStringLiteral("Undefined header");
    case seInvalidSuffix:
        return QStringLiteral("Invalid suffix");
    case seExecution:
        return QStringLiteral("Execution error");
    case seParameter:
        return QStringLiteral("Parameter error");
    case seDataOutOfRange:
        return QStringLiteral("Data out of range");
    case seIllegalParameterValue:
        return QStringLiteral("Illegal parameter value");
    case seDeviceSpecific:
        return QStringLiteral("Device-specific error");
    case seQueueOverflow:
        return QStringLiteral("Queue overflow");
    case seInputBufferOverrun:
        return QStringLiteral("Input buffer overrun");
    default:
        // Any other number gets an empty text, so its response is the number followed by "" or by
        // ";" and the detail.
        return {};
    }
}

QByteArray TScpiErrorEntry::Response() const {
    QString text = ScpiErrorText(Code);
    if (!Detail.isEmpty())
        text += u';' + Detail;
    // The text travels as a quoted string: a quote inside it is doubled.
    text.replace(u'"', QStringLiteral("\"\""));
    // Code -222 with detail x"y gives -222,"Data out of range;x""y".
    return QByteArray::number(Code) + ",\"" + text.toUtf8() + '"';
}

void TScpiErrorQueue::Push(int code, const QString &detail) {
    if (int(entries_.size()) < Capacity) {
        entries_.push_back({code, detail});
        return;
    }
    // The newest entry is overwritten, so the length stays at Capacity, later overflows rewrite
    // the same -350, and the older entries survive.
    entries_.back() = {seQueueOverflow, {}};
}

TScpiErrorEntry TScpiErrorQueue::Next() {
    if (entries_.empty())
        return {};
    TScpiErrorEntry entry = entries_.front();
    entries_.pop_front();
    return entry;
}
