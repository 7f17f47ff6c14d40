/*
 * Reads and writes setting values as whole counts of a unit's steps. SplitNumber separates the
 * sign, digits and point from the text that follows, SuffixExponent turns that text into a power
 * of ten, and ParseQuantity combines the two, refusing values finer than a step and saturating
 * very large ones. FormatQuantity goes the other way for messages and help. ParseSettingValue uses
 * this numeric path with the parameter table's range for parameters, and a word list for switch
 * settings. NamedSettings is the table that both the lookup and the help lines walk.
 */
#include "ctl/SettingValue.h"

#include "model/ParameterTable.h"
#include "model/Units.h"

#include <array>

namespace {

// More digits than this do not fit a 64-bit count, and no setting needs them.
constexpr int MaxDigits = 18;

// A prefix as people also write it.
struct TSpelling {
    QChar Written;
    char Symbol;
};

// The micro sign and the Greek mu for u, and K for kilo, as people write it. Otherwise case
// matters: m is milli, M mega.
constexpr std::array<TSpelling, 3> PrefixSpellings = {
    {{QChar(0x00B5), 'u'}, {QChar(0x03BC), 'u'}, {u'K', 'k'}}};

// Other spellings of a quantity's unit.
QStringList UnitAliases(TQuantity quantity) {
    if (quantity == TQuantity::Phase)
        return {QStringLiteral("\u00B0")};
    return {};
}

// A prefix is a single character. The alternate spellings are tried first, and any other character
// outside ASCII is refused before it is converted to Latin-1.
std::optional<int> PrefixExponent(const QString &text) {
    if (text.size() != 1)
        return std::nullopt;
    for (const TSpelling &spelling : PrefixSpellings)
        if (spelling.Written == text[0])
            return SiPrefixExponent(spelling.Symbol);
    if (text[0].unicode() > 0x7F)
        return std::nullopt;
    return SiPrefixExponent(text[0].toLatin1());
}

// The power of ten of the base unit that a unit text stands for; none when it is no spelling of
// the unit.
std::optional<int> SuffixExponent(const QString &suffix, const TUnit &unit) {
    // With no unit written, the number is in the shown unit: for a shown exponent of -6, "2.5"
    // means 2.5 of the base unit times 10^-6.
    if (suffix.isEmpty())
        return unit.ShownExponent;
    const bool prefixes = UnitOf(unit.Quantity).Prefixes;
    // The unit names are matched without regard to case, but whatever comes before them is a
    // prefix, where case does matter.
    for (const QString &name : QStringList(unit.Base()) + UnitAliases(unit.Quantity)) {
        if (!suffix.endsWith(name, Qt::CaseInsensitive))
            continue;
        const QString prefix = suffix.chopped(name.size());
        if (prefix.isEmpty())
            return 0;
        // For a unit without prefixes, text before the name is not a prefix, so the loop moves on
        // to the next name.
        if (prefixes)
            return PrefixExponent(prefix);
    }
    // No unit name matched, so the whole suffix may be a bare prefix, as the "k" of "250k". A
    // quantity without prefixes refuses it.
    return prefixes ? PrefixExponent(suffix) : std::nullopt;
}

// An extreme value rather than a failure, so a later range test rejects it with its range message.
qint64 Saturated(bool negative) {
    return negative ? INT64_MIN : INT64_MAX;
}

// Any exponent of zero or below gives 1; callers keep it at most MaxDigits, so the product does
// not overflow.
qint64 PowerOfTen(int exponent) {
    qint64 power = 1;
    while (exponent-- > 0)
        power *= 10;
    return power;
}

// A number as written: sign, digits with an optional point, then whatever follows.
struct TWrittenNumber {
    bool Negative = false;
    QString Digits;
    int Exponent = 0; // the value is Digits times 10^Exponent
    QString Suffix;
};

// Only the first point counts; a second point ends the digits and begins the suffix. Each digit
// after the point lowers Exponent by one, so "12.50" gives the digits "1250" with an Exponent of
// -2. With no digits at all, as in "-" or ".", there is no number.
std::optional<TWrittenNumber> SplitNumber(const QString &text) {
    TWrittenNumber number;
    int i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number.Negative = text[i++] == u'-';
    bool point = false;
    int digits = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == u'.' && !point) {
            point = true;
        } else if (text[i] >= u'0' && text[i] <= u'9') {
            number.Digits += text[i];
            ++digits;
            if (point)
                --number.Exponent;
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;
    number.Suffix = text.mid(i);
    return number;
}

} // namespace

QString TUnit::Base() const {
    return QLatin1StringView(UnitOf(Quantity).Symbol);
}

QString TUnit::Shown() const {
    const std::optional<char> prefix = SiPrefixSymbol(ShownExponent);
    return prefix ? QLatin1Char(*prefix) + Base() : Base();
}

TParsed<qint64> ParseQuantity(const QString &text, const TUnit &unit, int fractionDigits) {
    const std::optional<TWrittenNumber> number = SplitNumber(text);
    if (!number)
        return TParsed<qint64>::Fail(QStringLiteral("\"%1\" is not a number").arg(text));
    const std::optional<int> suffixExponent = SuffixExponent(number->Suffix, unit);
    if (!suffixExponent)
        return TParsed<qint64>::Fail(QStringLiteral("\"%1\" is not in %2").arg(text, unit.Shown()));

    // Leading zeros are dropped so that the digit count below reflects the value's size.
    QString digits = number->Digits;
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    // Worked example: "1.5MHz" with a shown exponent of 0 and no fraction digits has the digits 15
    // and an Exponent of -1, and the suffix adds 6, giving 5, so the value is 15 times 10^5, which
    // is 1500000 steps. With one fraction digit, "-12.5" has the digits 125 and an exponent of 0,
    // giving -125 steps.
    int exponent = number->Exponent + *suffixExponent - unit.ShownExponent + fractionDigits;
    // Trailing zeros only scale the number; dropping them keeps long exact values in range.
    while (digits.size() > 1 && digits.endsWith(u'0')) {
        digits.chop(1);
        ++exponent;
    }
    // After the zeros are trimmed, more than MaxDigits significant digits cannot fit, so the value
    // saturates.
    if (digits.size() > MaxDigits)
        return Parsed(Saturated(number->Negative));
    qint64 steps = digits.toLongLong();
    if (exponent < 0) {
        // Dividing must leave no remainder. With one fraction digit, "1.25" has the digits 125 and
        // an exponent of -1, and 125 % 10 is 5, so it is finer than a step. A zero always passes
        // and stays zero.
        if (steps != 0 && (-exponent > MaxDigits || steps % PowerOfTen(-exponent) != 0))
            return TParsed<qint64>::Fail(QStringLiteral("\"%1\" is finer than the step of %2")
                                             .arg(text, FormatQuantity(1, unit, fractionDigits)));
        steps = -exponent > MaxDigits ? 0 : steps / PowerOfTen(-exponent);
    }
    // Each multiplication by ten is checked for overflow. A zero ends the loop early, since it
    // stays zero.
    for (; exponent > 0 && steps != 0; --exponent) {
        if (__builtin_mul_overflow(steps, qint64(10), &steps))
            return Parsed(Saturated(number->Negative));
    }
    // steps is never negative here, so negating it cannot overflow.
    return Parsed(number->Negative ? -steps : steps);
}

// The magnitude is computed unsigned so that INT64_MIN still gets a correct value. For example, 5
// steps with two fraction digits give 0 as the whole part and 5 padded to "05" as the fraction.
QString FormatQuantity(qint64 steps, const TUnit &unit, int fractionDigits) {
    if (fractionDigits > 0) {
        const qint64 scale = PowerOfTen(fractionDigits);
        const quint64 magnitude = steps < 0 ? 0 - quint64(steps) : quint64(steps);
        return QStringLiteral("%1%2.%3 %4")
            .arg(steps < 0 ? QStringLiteral("-") : QString())
            .arg(magnitude / scale)
            .arg(magnitude % scale, fractionDigits, 10, QLatin1Char('0'))
            .arg(unit.Shown());
    }
    // Only prefixed quantities shown in their base unit are rescaled, trying positive exponents
    // from the largest down. For example, 250000 is no multiple of 10^6 but is a multiple of 10^3,
    // so it is written as 250 with the prefix of exponent 3.
    if (UnitOf(unit.Quantity).Prefixes && unit.ShownExponent == 0 && steps != 0) {
        // The largest prefix that writes the value whole.
        for (auto prefix = SiPrefixes.rbegin(); prefix != SiPrefixes.rend() && prefix->Exponent > 0;
             ++prefix) {
            if (steps % PowerOfTen(prefix->Exponent) == 0)
                return QStringLiteral("%1 %2%3")
                    .arg(steps / PowerOfTen(prefix->Exponent))
                    .arg(QLatin1Char(prefix->Symbol))
                    .arg(unit.Base());
        }
    }
    // Zero, and any value no prefix divides, is written as a plain count of steps.
    return QStringLiteral("%1 %2").arg(steps).arg(unit.Shown());
}

TParsed<qint64> ParseQuantityIn(const QString &what, const QString &text, const TUnit &unit,
                                int fractionDigits, qint64 min, qint64 max) {
    const TParsed<qint64> steps = ParseQuantity(text, unit, fractionDigits);
    // A parse failure carries the unit's example spellings as a hint.
    if (!steps)
        return TParsed<qint64>::Fail(
            QStringLiteral("%1: %2 (write e.g. %3)").arg(what, steps.Error, unit.Examples));
    // The range test is on steps, so saturated values also fail here.
    if (*steps < min || *steps > max)
        return TParsed<qint64>::Fail(QStringLiteral("%1: %2 is out of range (%3 to %4)")
                                         .arg(what, text, FormatQuantity(min, unit, fractionDigits),
                                              FormatQuantity(max, unit, fractionDigits)));
    return steps;
}

const QList<TNamedSetting> &NamedSettings() {
    // The numeric settings use the parameter indices 0 to 8; the switches use the panel's si
    // setting indices.
    static const QList<TNamedSetting> settings = {
        {"freq1", 0, "Frequency 1"},
        {"freq2", 1, "Frequency 2"},
        {"phase1", 2, "Phase 1"},
        {"phase2", 3, "Phase 2"},
        {"sweep-res", 4, "Sweep resolution"},
        {"sweep-step", 5, "Sweep step"},
        {"level-i", 6, "Level I"},
        {"level-q", 7, "Level Q"},
        {"dc", 8, "DC value"},
        {"function", siFunction, "Generator function"},
        {"out-i", siOutputI, "Output I"},
        {"out-q", siOutputQ, "Output Q"},
        {"comparator", siComparator, "Comparator output"},
        {"filter", siFilter, "Inverse sin(x)/x filter"},
        {"backlight", siBacklight, "LCD backlight"},
    };
    return settings;
}

const TNamedSetting *FindSetting(const QString &name) {
    // Returns a pointer into the static list, which lives for the rest of the program; an unknown
    // name gives nullptr.
    for (const TNamedSetting &setting : NamedSettings())
        if (setting.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &setting;
    return nullptr;
}

const TUnit &ParameterUnit(int parameter) {
    // Built once, on the first call; each quantity gets example spellings for the error messages.
    static const std::array<TUnit, ParameterCount> units = [] {
        std::array<TUnit, ParameterCount> units;
        for (int i = 0; i < ParameterCount; ++i) {
            TUnit &unit = units[i];
            unit.Quantity = ParameterUnits[i].Quantity;
            unit.ShownExponent = ParameterUnits[i].ShownExponent;
            switch (unit.Quantity) {
            case TQuantity::Frequency:
                unit.Examples = QStringLiteral("1.5MHz, 250k, 1000");
                break;
            case TQuantity::Time:
                unit.Examples = QStringLiteral("2.5us, 1ms");
                break;
            case TQuantity::Phase:
                unit.Examples = QStringLiteral("90deg, -45.5");
                break;
            case TQuantity::Level:
                unit.Examples = QStringLiteral("-3.5dBm");
                break;
            case TQuantity::Percent:
                unit.Examples = QStringLiteral("12.5%");
                break;
            }
        }
        return units;
    }();
    // The index is not checked, so callers must pass a value below ParameterCount.
    return units[parameter];
}

int ParameterFractionDigits(int parameter) {
    return ParameterUnits[parameter].FractionDigits();
}

TParsed<qint32> ParseSettingValue(const TNamedSetting &setting, const QString &text) {
    // A setting with no words is a numeric parameter; one with words is a switch.
    const std::span<const TValueWord> words = SettingWords(setting.Index);
    if (words.empty()) {
        const TParameterEntry &entry = InitialParameters[setting.Index];
        const TParsed<qint64> steps =
            ParseQuantityIn(setting.Name, text, ParameterUnit(setting.Index),
                            ParameterFractionDigits(setting.Index), entry.Min, entry.Max);
        if (!steps)
            return TParsed<qint32>::Fail(steps.Error);
        // Every range of the table fits a command value.
        return Parsed(qint32(*steps));
    }
    bool isNumber = false;
    // A switch accepts either its word or that word's command value written as an integer.
    const int number = text.toInt(&isNumber);
    QStringList written;
    for (const TValueWord &word : words) {
        if (QLatin1StringView(word.Word).compare(text, Qt::CaseInsensitive) == 0 ||
            (isNumber && number == word.Value))
            return Parsed(word.Value);
        written << QLatin1StringView(word.Word);
    }
    return TParsed<qint32>::Fail(
        QStringLiteral("%1: \"%2\" is none of %3").arg(setting.Name, text, written.join(", ")));
}

QStringList SettingHelpLines() {
    QStringList lines;
    for (const TNamedSetting &setting : NamedSettings()) {
        QString values;
        const std::span<const TValueWord> words = SettingWords(setting.Index);
        if (words.empty()) {
            const TParameterEntry &entry = InitialParameters[setting.Index];
            const TUnit &unit = ParameterUnit(setting.Index);
            const int digits = ParameterFractionDigits(setting.Index);
            values = QStringLiteral("%1 to %2, e.g. %3")
                         .arg(FormatQuantity(entry.Min, unit, digits),
                              FormatQuantity(entry.Max, unit, digits), unit.Examples);
        } else {
            QStringList written;
            for (const TValueWord &word : words)
                written << QLatin1StringView(word.Word);
            values = written.join(u'|');
        }
        // Negative field widths left-align the name in 11 columns and the caption in 24, which
        // lines up the help's columns.
        lines << QStringLiteral("  %1 %2 %3")
                     .arg(setting.Name, -11)
                     .arg(setting.Caption, -24)
                     .arg(values);
    }
    return lines;
}
