#pragma once

// The tool's own options, which may stand anywhere on the command line; every other word
// belongs to the command.

#include "ctl/Parsed.h"
#include "platform/ComDrv32.h"

#include <QString>
#include <QStringList>
#include <optional>

struct TOptions {
    std::optional<QString> Port;
    // serve's listen address and port, as given.
    std::optional<QString> Listen;
    std::optional<QString> Remote;
    std::optional<QString> Http;
    // The panel's INI file when empty.
    QString Ini;
    bool DryRun = false;
    // serve: the raw socket only.
    bool NoVxi11 = false;
    bool Help = false;
    // How long each reply byte is waited for, as the panel's port waits for it.
    int Timeout = TCommPortDriver::DefaultTimeout;
    QStringList Words;
};

// The longest reply wait --timeout takes.
constexpr int MaxTimeout = 60000;

// The arguments after the program's name; "--" ends the options.
TParsed<TOptions> ParseOptions(const QStringList &arguments);

QString HelpText();
