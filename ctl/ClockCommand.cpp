/*
 * Turns the options of the "clock flash" command into clock settings and describes a stored clock
 * header word as text lines. ParseClockFlash runs SplitOptions first, then reads the chip variant,
 * whose ChipLimit bounds the crystal and feeds CalculateClock, then the PLL option, and fails on
 * the first bad value with a message that names the command. ClockHeaderLines goes the other way:
 * it decodes a header and runs the same CalculateClock to report the clock it gives.
 */
#include "ctl/ClockCommand.h"

#include "ctl/SettingValue.h"

#include <QMap>

namespace {

const QString Command = QStringLiteral("clock flash");
const QStringList OptionNames = {"variant", "crystal", "pll"};
const TUnit CrystalUnit{TQuantity::Frequency, 6, "20MHz, 20"};

QString VariantName(bool ad9854asq) {
    return ad9854asq ? QStringLiteral("AD9854ASQ") : QStringLiteral("AD9854AST");
}

// Accepts "--name=value" or "--name value" pairs. For example, {"--crystal=20", "--pll", "bypass"}
// yields crystal "20" and pll "bypass", and then fails because variant is missing.
TParsed<QMap<QString, QString>> SplitOptions(const QStringList &words) {
    QMap<QString, QString> given;
    for (int i = 0; i < words.size(); ++i) {
        QString name = words[i];
        if (!name.startsWith(QStringLiteral("--")))
            return TParsed<QMap<QString, QString>>::Fail(
                QStringLiteral("%1: \"%2\" is no option").arg(Command, name));
        QString value;
        const int equals = name.indexOf(u'=');
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else if (i + 1 < words.size()) {
            // The next word is taken as the value whatever it holds, so "--pll --crystal" gives
            // pll the value "--crystal".
            value = words[++i];
        } else {
            return TParsed<QMap<QString, QString>>::Fail(
                QStringLiteral("%1: %2 needs a value").arg(Command, name));
        }
        // Only the key is lowercased, so "--Crystal" counts as crystal while the messages show the
        // name as typed.
        const QString key = name.mid(2).toLower();
        if (!OptionNames.contains(key))
            return TParsed<QMap<QString, QString>>::Fail(
                QStringLiteral("%1: unknown option %2").arg(Command, name));
        if (given.contains(key))
            return TParsed<QMap<QString, QString>>::Fail(
                QStringLiteral("%1: %2 is given twice").arg(Command, name));
        given.insert(key, value);
    }
    // Unknown and repeated names have already failed, so a count other than three means an option
    // is missing.
    if (given.size() != OptionNames.size())
        return TParsed<QMap<QString, QString>>::Fail(
            QStringLiteral("%1 needs --variant ASQ|AST, --crystal MHZ and --pll N|bypass")
                .arg(Command));
    return Parsed(given);
}

// Case does not matter and the "AD9854" prefix is optional: "ad9854asq" and "asq" both give true.
std::optional<bool> ParseVariant(QString text) {
    text = text.toUpper();
    if (text.startsWith(QStringLiteral("AD9854")))
        text.remove(0, 6);
    if (text == QStringLiteral("ASQ"))
        return true;
    if (text == QStringLiteral("AST"))
        return false;
    return std::nullopt;
}

} // namespace

TParsed<TClockSettings> ParseClockFlash(const QStringList &options) {
    const TParsed<QMap<QString, QString>> given = SplitOptions(options);
    if (!given)
        return TParsed<TClockSettings>::Fail(given.Error);

    const std::optional<bool> ad9854asq = ParseVariant(given->value("variant"));
    if (!ad9854asq)
        return TParsed<TClockSettings>::Fail(
            QStringLiteral("%1: --variant is ASQ or AST, not \"%2\"")
                .arg(Command, given->value("variant")));
    const int limit = ChipLimit(*ad9854asq);

    const TParsed<qint64> crystal =
        ParseQuantityIn(QStringLiteral("%1 --crystal (%2)").arg(Command, VariantName(*ad9854asq)),
                        given->value("crystal"), CrystalUnit, 0, CrystalMinimum, limit);
    if (!crystal)
        return TParsed<TClockSettings>::Fail(crystal.Error);

    const QString pll = given->value("pll");
    // A bypass skips the range check and uses BypassedMultiplier.
    const bool bypassed = pll.compare(QStringLiteral("bypass"), Qt::CaseInsensitive) == 0;
    bool isNumber = false;
    // toInt leaves isNumber false for text such as "x4", which the check below rejects.
    const int multiplier = bypassed ? BypassedMultiplier : pll.toInt(&isNumber);
    if (!bypassed &&
        (!isNumber || multiplier < MultiplierMinimum || multiplier > MultiplierMaximum))
        return TParsed<TClockSettings>::Fail(
            QStringLiteral("%1: --pll is a multiplier from %2 to %3 or bypass, not \"%4\"")
                .arg(Command)
                .arg(MultiplierMinimum)
                .arg(MultiplierMaximum)
                .arg(pll));

    const TClockResult result = CalculateClock(*crystal, multiplier, bypassed, limit);
    if (result.TooHigh)
        return TParsed<TClockSettings>::Fail(Command + QStringLiteral(": ") + TooHighNote(limit));
    return Parsed(TClockSettings{*ad9854asq, int(*crystal), multiplier, result.PllInUse});
}

// The word is written as eight upper-case hex digits, so 0x1A shows as "0000001A".
QStringList ClockHeaderLines(quint32 header) {
    const QString word =
        QStringLiteral("header: ") + QString::number(header, 16).rightJustified(8, u'0').toUpper();
    // An erased word gives this single line and is not decoded.
    if (header == ErasedHeaderWord)
        return {word + QStringLiteral(" (erased: no clock configuration was flashed)")};

    const TClockHeader decoded = DecodeClockHeader(header);
    const int limit = ChipLimit(decoded.IsAD9854ASQ());
    const TClockResult result =
        CalculateClock(decoded.Crystal, decoded.Multiplier(), decoded.PllBypassed(), limit);
    QString pll = QStringLiteral("x%1").arg(decoded.Multiplier());
    // A bypass wins over an unused PLL, which wins over the plain multiplier text.
    if (decoded.PllBypassed())
        pll = QStringLiteral("bypassed");
    else if (!result.PllInUse)
        pll = QStringLiteral("not used above a %1 MHz crystal").arg(PllMaxCrystal);

    QStringList lines = {
        QStringLiteral("chip: %1").arg(VariantName(decoded.IsAD9854ASQ())),
        QStringLiteral("crystal: %1 MHz").arg(decoded.Crystal),
        QStringLiteral("pll: %1").arg(pll),
        QStringLiteral("dds clock: %1 MHz").arg(result.DdsClock),
        QStringLiteral("max output: %1 MHz").arg(result.MaxOutput),
        word,
    };
    // A clock that is too high still gets its lines listed, with a note added at the end, whereas
    // ParseClockFlash rejects it.
    if (result.TooHigh)
        lines << QStringLiteral("note: ") + TooHighNote(limit);
    return lines;
}
