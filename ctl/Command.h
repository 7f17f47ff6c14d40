#pragma once

// What the tool is asked to do, from its command line or a script: a list of steps, each parsed
// and checked before the port opens, so that bad input sends nothing. Nothing but these steps
// can reach the generator: settings through the panel's own map, records through the panel's
// own loader, and the clock configuration as the clock dialog computes it.

#include "clock/ClockArithmetic.h"
#include "ctl/Parsed.h"
#include "link/RegisterCache.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <variant>
#include <vector>

class TIniFile;

// One panel setting: its setting index and the command value.
struct TSetStep {
    int Index = 0;
    qint32 Value = 0;
};
// A setup record of the INI file: its slots pending, as the panel's recall leaves them.
struct TRecallStep {
    QString Section;
    RegisterCache Record;
};
struct TClockShowStep {};
struct TClockFlashStep {
    TClockSettings Settings;
};
struct TWaitStep {
    qint64 Milliseconds = 0;
};
using TAction = std::variant<TSetStep, TRecallStep, TClockShowStep, TClockFlashStep, TWaitStep>;

struct TStep {
    TAction Action;
    // The script line, counted from 1; 0 for the command line.
    int Line = 0;
    // The command as written, for messages.
    QString Text;
};

enum class TSource { CommandLine, Script };

// The longest wait a script may ask for: a day.
constexpr qint64 MaxWaitMilliseconds = 24 * 3600 * 1000;
// The panel's memories A to J are the sections Section0 to Section9.
constexpr int MemoryCount = 10;

// One command: set NAME VALUE, recall LETTER|SECTION, clock show, clock flash OPTIONS; in a
// script also wait DURATION.
TParsed<TStep> ParseCommand(const QStringList &words, TSource source, const TIniFile &ini);

// One command a line, "#" starting a comment, blank lines skipped. Every line is parsed first:
// the message of the first bad one starts with its line number.
TParsed<std::vector<TStep>> ParseScript(const QString &text, const TIniFile &ini);

// The text of a script named on the command line ("-" for standard input), or why it cannot be
// read.
using TScriptReader = std::function<TParsed<QString>(const QString &name)>;

// The command of the command line, or "run FILE|-" with the script's steps.
TParsed<std::vector<TStep>> ParseInvocation(const QStringList &words, const TIniFile &ini,
                                            const TScriptReader &readScript);

// The section a recall names: a letter A to J for the panel's memories, else the section itself.
TParsed<QString> RecallSection(const QString &name);

// The record's slots, pending. Refused where the panel would refuse to show it (an output Q
// mode or function the panel does not have), or when the section holds no settings.
TParsed<RegisterCache> LoadRecord(const TIniFile &ini, const QString &section);
