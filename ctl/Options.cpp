/*
 * Splits the tool's arguments into its own options and the command's words. ParseOptions walks the
 * arguments once. A flag sets a boolean. A name in ValueOptions takes its value after '=' or from
 * the next argument, and Apply stores it on a copy of the options. Apply refuses a second --port,
 * --remote, --listen or --http, an empty --ini and an out-of-range --timeout. Every other
 * argument, including unknown dashed ones, is kept in Words in its original order. HelpText
 * assembles the usage text, taking its ranges from the clock and timeout constants and its setting
 * list from SettingHelpLines.
 */
#include "ctl/Options.h"

#include "ctl/ClockCommand.h"
#include "ctl/SettingValue.h"

namespace {

// The options that take a value. Apply's final branch treats any name not matched earlier as
// --timeout, so a name added here needs its own branch in Apply.
const QStringList ValueOptions = {"--port", "--ini", "--timeout", "--remote", "--listen", "--http"};

// An option that names one thing stands once.
TParsed<TOptions> SetOnce(TOptions options, std::optional<QString> TOptions::*option,
                          const QString &name, const QString &value) {
    // The options arrive by value and a changed copy is returned; on failure the caller's options
    // are left as they were.
    if (options.*option)
        return TParsed<TOptions>::Fail(QStringLiteral("%1 is given twice").arg(name));
    options.*option = value;
    return Parsed(options);
}

TParsed<TOptions> Apply(TOptions options, const QString &name, const QString &value) {
    if (name == QStringLiteral("--port"))
        return SetOnce(options, &TOptions::Port, name, value);
    if (name == QStringLiteral("--remote"))
        return SetOnce(options, &TOptions::Remote, name, value);
    if (name == QStringLiteral("--listen"))
        return SetOnce(options, &TOptions::Listen, name, value);
    if (name == QStringLiteral("--http"))
        return SetOnce(options, &TOptions::Http, name, value);
    // --ini may be given more than once, and the last one wins. An empty value is refused because
    // an empty Ini means the panel's own file.
    if (name == QStringLiteral("--ini")) {
        if (value.isEmpty())
            return TParsed<TOptions>::Fail(QStringLiteral("--ini needs a FILE"));
        options.Ini = value;
    } else {
        // toInt fails on "abc" or "1.5"; "0" parses but falls below the range of 1 to MaxTimeout.
        bool ok = false;
        options.Timeout = value.toInt(&ok);
        if (!ok || options.Timeout < 1 || options.Timeout > MaxTimeout)
            return TParsed<TOptions>::Fail(
                QStringLiteral("--timeout takes 1 to %1 milliseconds, not \"%2\"")
                    .arg(MaxTimeout)
                    .arg(value));
    }
    return Parsed(options);
}

} // namespace

TParsed<TOptions> ParseOptions(const QStringList &arguments) {
    TOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Everything after "--" becomes command words, even text that looks like an option, such
        // as "--port".
        if (argument == QStringLiteral("--")) {
            options.Words += arguments.mid(i + 1);
            break;
        }
        if (argument == QStringLiteral("--dry-run")) {
            options.DryRun = true;
            continue;
        }
        if (argument == QStringLiteral("--no-vxi11")) {
            options.NoVxi11 = true;
            continue;
        }
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            options.Help = true;
            continue;
        }
        // The name is the text before the first '=': "--port=COM3" gives "--port" with value
        // "COM3". The value keeps any later '=' signs, and "--port=" gives an empty value.
        const QString name = argument.section(u'=', 0, 0);
        // Anything unrecognised, "--foo" included, is kept as a command word; ParseAction reports
        // a dashed one as an unknown option.
        if (!ValueOptions.contains(name)) {
            options.Words << argument;
            continue;
        }
        QString value;
        if (argument.contains(u'='))
            value = argument.section(u'=', 1);
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else
            return TParsed<TOptions>::Fail(QStringLiteral("%1 needs a value").arg(name));
        // The first bad option ends the parse with its message.
        TParsed<TOptions> applied = Apply(options, name, value);
        if (!applied)
            return applied;
        options = *applied;
    }
    return Parsed(options);
}

QString HelpText() {
    // The numbers in the clock lines come from the same constants the clock checks use, so the
    // help cannot drift from the accepted ranges.
    QStringList lines = {
        "Usage: veltrane-ctl [OPTIONS] COMMAND",
        "",
        "Drives the Veltrane generator without the panel window, over the panel's own link: each",
        "run opens the port, enters the link, sends each command and waits for the generator's",
        "acknowledgement, stops at the first failure, and leaves the link.",
        "",
        "Commands:",
        "  set NAME VALUE         set one of the panel's settings (below)",
        "  recall LETTER|SECTION  send a setup record of the INI file: the panel's memories A to "
        "J,",
        "                         or a section such as Main (the panel's last state); the file is",
        "                         not changed",
        "  clock show             read the clock configuration back and print it",
        "  clock flash --variant ASQ|AST --crystal MHZ --pll N|bypass",
        "                         compute the clock configuration and flash it, as the clock",
        QStringLiteral("                         dialog does: crystal %1 MHz up to the chip's "
                       "limit (ASQ %2,")
            .arg(CrystalMinimum)
            .arg(AD9854ASQLimit),
        QStringLiteral("                         AST %1 MHz), multiplier %2 to %3, their product "
                       "within the limit")
            .arg(AD9854ASTLimit)
            .arg(MultiplierMinimum)
            .arg(MultiplierMaximum),
        "  run FILE|-             run a script: one command a line, # comments, \"wait 500ms\";",
        "                         every line is checked before anything is sent",
        "  serve                  keep the link and serve SCPI clients on a TCP port and over",
        "                         VXI-11, as the panel's remote control does, until Ctrl+C or",
        "                         SIGTERM",
        "",
        "Settings (VALUE with the unit the panel shows, or a plain number in that unit):",
    };
    // The setting names and units, placed between the commands and the options.
    lines += SettingHelpLines();
    lines += {
        "",
        "Options:",
        "  --port COMn|DEVICE  the port: COM1 to COM16 as section \"Ports\" of the INI file maps",
        "                      them, or a device; default: the port the panel uses",
        "  --ini FILE          the INI file; default: the panel's own",
        "  --remote PORT       serve: the TCP port (default 5025; 0 takes a free one)",
        "  --listen ADDR       serve: the address to listen on (default 127.0.0.1, this computer",
        "                      only; any other lets whoever reaches it drive the generator)",
        "  --no-vxi11          serve: the raw socket only, without VXI-11 (VISA INSTR addresses)",
        "  --http PORT|off     serve: the port of the web pages (default: key HttpPort of section",
        "                      \"Remote\" in the INI file, else 80 where it may be had; 0 takes a",
        "                      free one; off: no pages and no DNS-SD announcement)",
        "  --dry-run           print the frames that would go out, in hex, one a line; opens no",
        "                      port",
        QStringLiteral("  --timeout MS        wait this long for each reply byte (default %1)")
            .arg(TCommPortDriver::DefaultTimeout),
        "  -h, --help          this text",
        "",
        "Exit status: 0 every frame was acknowledged; 1 the port did not open, or the generator",
        "did not answer or refused (serve: or the TCP port could not be had); 2 bad input, and",
        "nothing was sent.",
    };
    // Joined one entry a line, with a final newline so the text ends cleanly when printed.
    return lines.join(u'\n') + u'\n';
}
