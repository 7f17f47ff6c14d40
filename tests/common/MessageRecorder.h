#pragma once

#include "platform/MessageBox.h"

#include <QStringList>

// Records message boxes instead of showing them.
struct MessageRecorder {
    QStringList texts;
    TMessageBoxFunction previous = SetMessageBoxFunction(
        [this](QWidget *, const QString &, const QString &text) { texts << text; });
    ~MessageRecorder() { SetMessageBoxFunction(previous); }
};
