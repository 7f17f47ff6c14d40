/*
 * Turns the words of one command, or the lines of a script, into checked steps before anything is
 * sent. ParseInvocation is the entry point. "run FILE" reads the text through the caller's reader
 * and hands it to ParseScript; any other words go to ParseCommand. Both routes end in ParseAction,
 * which dispatches on the lowercased first word to one parser per command. The first failure ends
 * the whole parse, so a script with one bad line yields no steps at all. A recall goes through
 * RecallSection for the section name, then LoadRecord, which loads the record and test-shows it on
 * a panel model.
 */
#include "ctl/Command.h"

#include "ctl/ClockCommand.h"
#include "ctl/SettingValue.h"
#include "link/SetupRecord.h"
#include "model/PanelModel.h"
#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"

#include <QRegularExpression>

namespace {

// The unit of wait durations, handed to ParseQuantityIn with the bounds 0 and MaxWaitMilliseconds.
const TUnit WaitUnit{TQuantity::Time, -3, "500ms, 2s"};

TParsed<TAction> Fail(const QString &message) {
    return TParsed<TAction>::Fail(message);
}

TParsed<TAction> ParseSet(const QStringList &words) {
    // A unit may stand apart from its number: "set freq1 1.5 MHz".
    if (words.size() != 3 && words.size() != 4)
        return Fail(QStringLiteral("set takes a NAME and a VALUE"));
    // FindSetting gives null for an unknown name; the message then lists every known name, so a
    // typo shows the choices.
    const TNamedSetting *setting = FindSetting(words[1]);
    if (!setting) {
        QStringList names;
        for (const TNamedSetting &known : NamedSettings())
            names << known.Name;
        return Fail(QStringLiteral("unknown setting \"%1\" (settings: %2)")
                        .arg(words[1], names.join(QStringLiteral(", "))));
    }
    // Joining with no separator lets a detached unit count: "1.5" "MHz" becomes "1.5MHz". With
    // three words the value stands alone.
    const TParsed<qint32> value = ParseSettingValue(*setting, words.mid(2).join(QString()));
    if (!value)
        return Fail(value.Error);
    // Only the setting's index and the parsed value are kept; nothing is sent while parsing.
    return Parsed(TAction{TSetStep{setting->Index, *value}});
}

TParsed<TAction> ParseRecall(const QStringList &words, const TIniFile &ini) {
    if (words.size() != 2)
        return Fail(QStringLiteral("recall takes a memory letter A to J or a SECTION"));
    const TParsed<QString> section = RecallSection(words[1]);
    if (!section)
        return Fail(section.Error);
    // LoadRecord refuses a section the panel would refuse to show, so a bad record fails here
    // rather than on the link.
    const TParsed<RegisterCache> record = LoadRecord(ini, *section);
    if (!record)
        return Fail(record.Error);
    return Parsed(TAction{TRecallStep{*section, *record}});
}

TParsed<TAction> ParseClock(const QStringList &words) {
    // value(1) gives an empty string when the word is absent, so a bare "clock", or "show" with
    // extra words, falls through to the final message.
    const QString what = words.value(1).toLower();
    if (what == QStringLiteral("show") && words.size() == 2)
        return Parsed(TAction{TClockShowStep{}});
    if (what == QStringLiteral("flash")) {
        const TParsed<TClockSettings> settings = ParseClockFlash(words.mid(2));
        if (!settings)
            return Fail(settings.Error);
        return Parsed(TAction{TClockFlashStep{*settings}});
    }
    return Fail(QStringLiteral("clock takes \"show\" or \"flash OPTIONS\""));
}

TParsed<TAction> ParseWait(const QStringList &words) {
    if (words.size() != 2)
        return Fail(QStringLiteral("wait takes a DURATION such as 500ms"));
    // "500ms" gives 500; anything above MaxWaitMilliseconds is refused.
    const TParsed<qint64> ms =
        ParseQuantityIn(QStringLiteral("wait"), words[1], WaitUnit, 0, 0, MaxWaitMilliseconds);
    if (!ms)
        return Fail(ms.Error);
    return Parsed(TAction{TWaitStep{*ms}});
}

// "set", "recall" and "clock" are accepted from either source, and "wait" only from a script.
// "run" is always refused here: ParseInvocation takes the valid command-line form before this
// point, and a script may not nest one.
TParsed<TAction> ParseAction(const QStringList &words, TSource source, const TIniFile &ini) {
    const QString command = words.value(0).toLower();
    if (command == QStringLiteral("set"))
        return ParseSet(words);
    if (command == QStringLiteral("recall"))
        return ParseRecall(words, ini);
    if (command == QStringLiteral("clock"))
        return ParseClock(words);
    const bool script = source == TSource::Script;
    if (command == QStringLiteral("wait"))
        return script ? ParseWait(words) : Fail(QStringLiteral("wait belongs in a script"));
    if (command == QStringLiteral("run"))
        return Fail(script ? QStringLiteral("a script cannot run another script")
                           : QStringLiteral("run takes one FILE, or - for standard input"));
    if (command.isEmpty())
        return Fail(QStringLiteral("no command given (see --help)"));
    // ParseOptions passes unrecognised dashed arguments through as words, so on the command line
    // they are reported here as options rather than as commands.
    if (command.startsWith(u'-') && !script)
        return Fail(QStringLiteral("unknown option \"%1\" (see --help)").arg(words[0]));
    // The command list in the message differs by source: a script offers wait, the command line
    // offers run.
    return Fail(QStringLiteral("unknown command \"%1\" (commands: set, recall, clock%2)")
                    .arg(words[0], script ? QStringLiteral(", wait") : QStringLiteral(", run")));
}

} // namespace

TParsed<TStep> ParseCommand(const QStringList &words, TSource source, const TIniFile &ini) {
    TParsed<TAction> action = ParseAction(words, source, ini);
    if (!action)
        return TParsed<TStep>::Fail(action.Error);
    // Line stays 0 here and ParseScript overwrites it. Text joins the words with single spaces, so
    // the original spacing is not kept.
    return Parsed(TStep{std::move(*action.Value), 0, words.join(u' ')});
}

TParsed<std::vector<TStep>> ParseScript(const QString &text, const TIniFile &ini) {
    // Static, so the expression is compiled once for every script.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    std::vector<TStep> steps;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Keeps only the text before the first '#': "set freq1 1MHz # note" becomes "set freq1
        // 1MHz ". A line holding only a comment ends up with no words and is skipped.
        const QString line = lines[i].section(u'#', 0, 0);
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        // Line numbers count every line from 1, blank and comment lines included, so a message's
        // number matches the file.
        TParsed<TStep> step = ParseCommand(words, TSource::Script, ini);
        if (!step)
            return TParsed<std::vector<TStep>>::Fail(
                QStringLiteral("line %1: %2").arg(i + 1).arg(step.Error));
        step.Value->Line = i + 1;
        steps.push_back(std::move(*step.Value));
    }
    return Parsed(std::move(steps));
}

TParsed<std::vector<TStep>> ParseInvocation(const QStringList &words, const TIniFile &ini,
                                            const TScriptReader &readScript) {
    // Only "run" with exactly one argument reads a script; "run" alone or with two arguments
    // reaches ParseAction and gets run's usage message.
    if (words.value(0).toLower() == QStringLiteral("run") && words.size() == 2) {
        const TParsed<QString> text = readScript(words[1]);
        if (!text)
            return TParsed<std::vector<TStep>>::Fail(text.Error);
        TParsed<std::vector<TStep>> steps = ParseScript(*text, ini);
        if (!steps)
            steps.Error = QStringLiteral("%1: %2").arg(words[1], steps.Error);
        return steps;
    }
    TParsed<TStep> step = ParseCommand(words, TSource::CommandLine, ini);
    if (!step)
        return TParsed<std::vector<TStep>>::Fail(step.Error);
    std::vector<TStep> steps;
    steps.push_back(std::move(*step.Value));
    return Parsed(std::move(steps));
}

TParsed<QString> RecallSection(const QString &name) {
    // Only a single character is taken as a memory letter. Empty is refused, and any longer name,
    // such as "Main", is used as the section itself.
    if (name.size() != 1)
        return name.isEmpty() ? TParsed<QString>::Fail(QStringLiteral("recall needs a section"))
                              : Parsed(name);
    // Case-insensitive: "c" gives 2 and so "Section2". "K" gives 10 and a digit gives a negative
    // number; both fail the check below.
    const int memory = name[0].toUpper().unicode() - u'A';
    if (memory < 0 || memory >= MemoryCount)
        return TParsed<QString>::Fail(
            QStringLiteral("recall: the memories are A to J, not \"%1\"").arg(name));
    return Parsed(QStringLiteral("Section%1").arg(memory));
}

TParsed<RegisterCache> LoadRecord(const TIniFile &ini, const QString &section) {
    // Checked first so that a missing section gets its own message, separate from a section that
    // holds no settings.
    if (!ini.SectionExists(section))
        return TParsed<RegisterCache>::Fail(
            QStringLiteral("recall: %1 has no section \"%2\"").arg(ini.FileName(), section));
    RegisterCache record;
    TSetupInfo info;
    // This first load fills the record that is returned.
    if (!LoadSetup(ini, section, record, info))
        return TParsed<RegisterCache>::Fail(
            QStringLiteral("recall: section \"%1\" of %2 holds no settings")
                .arg(section, ini.FileName()));
    // The panel shows a recalled record over its own settings and refuses modes it has no
    // buttons for; such a record is not sent.
    TPanelModel panel;
    // A second load over a fresh panel's own stored settings mirrors what the panel shows.
    // LoadAllSettings throws ERuleViolation for modes the panel has no buttons for. This load's
    // result and info are not checked, since the first load already succeeded.
    RegisterCache shown;
    panel.StoreAllSettings(shown);
    LoadSetup(ini, section, shown, info);
    try {
        panel.LoadAllSettings(shown);
    } catch (const ERuleViolation &e) {
        return TParsed<RegisterCache>::Fail(QStringLiteral("recall: section \"%1\" of %2: %3")
                                                .arg(section, ini.FileName(), e.Message()));
    }
    // The record from the first load, without the panel's settings mixed in.
    return Parsed(record);
}
