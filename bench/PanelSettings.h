#pragma once

// Whether veltrane-sim's registers hold what the panel sends when it enters the link: the link
// up and the fifteen settings.

#include <QMap>
#include <QString>

inline bool HoldsPanelSettings(const QMap<QString, qint64> &state) {
    constexpr int PanelCommands[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 13, 15, 16, 17, 18};
    if (state.value("Link") != 1)
        return false;
    for (int command : PanelCommands)
        if (!state.contains(QStringLiteral("P%1").arg(command)))
            return false;
    return true;
}
