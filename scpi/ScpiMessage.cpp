/*
 * Reads one program message unit at a time from a line. TReader walks the bytes with a cursor;
 * ReadHeader takes a common or colon-separated header and its "?", and ReadParameters takes the
 * parameters, each read by ReadParameter as a number, word or quoted string. Numbers are kept as
 * digits without leading or trailing zeros plus a power of ten. ReadScpiUnit hands the advanced
 * position back only when the unit was read without error.
 */
#include "scpi/ScpiMessage.h"

#include "scpi/ScpiErrors.h"

#include <cctype>

namespace {

// Exponents past this make any of our values zero or out of range alike; capping them keeps the
// arithmetic in range whatever a client writes.
constexpr qint64 ExponentCap = 1000000;

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Program white space is every control character and the blank, except the line end.
bool IsWhite(char c) {
    // Bytes from 0x80 up are not white, since quint8 makes them large; a carriage return or tab
    // counts as a blank.
    return c != '\n' && quint8(c) <= 0x20;
}

class TReader {
public:
    TReader(QByteArrayView text, qsizetype position) : text_(text), at_(position) {}

    qsizetype Position() const { return at_; }
    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek(qsizetype ahead = 0) const {
        // Past the end Peek gives '\0', which no test here takes for a letter, digit, sign or
        // quote, so callers may look ahead without checking bounds.
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    bool Take(char c) {
        if (AtEnd() || text_[at_] != c)
            return false;
        ++at_;
        return true;
    }
    // True when at least one blank was skipped.
    bool SkipWhite() {
        const qsizetype start = at_;
        while (!AtEnd() && IsWhite(text_[at_]))
            ++at_;
        return at_ > start;
    }
    bool AtUnitEnd() const { return AtEnd() || Peek() == ';'; }

    // A letter, then letters, digits and "_"; in capitals. Empty when none starts here.
    QByteArray Mnemonic() {
        QByteArray name;
        if (!IsLetter(Peek()))
            return name;
        while (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_')
            name += char(std::toupper(quint8(text_[at_++])));
        return name;
    }
    QByteArray Digits() {
        QByteArray digits;
        while (IsDigit(Peek()))
            digits += text_[at_++];
        return digits;
    }
    // A string in single or double quotes; a doubled quote stands for one.
    bool String(QByteArray &contents) {
        const char quote = Peek();
        // String is reached only when ReadParameter has seen a quote here, so this skips the
        // opening quote, which also fixes the closing one.
        ++at_;
        while (!AtEnd()) {
            const char c = text_[at_++];
            if (c != quote) {
                contents += c;
                continue;
            }
            // A quote that is not doubled ends the string: 'a''b' gives a'b.
            if (!Take(quote))
                return true;
            contents += quote;
        }
        // The line ran out before the closing quote; ReadParameter reports -102.
        return false;
    }

private:
    QByteArrayView text_;
    qsizetype at_;
};

qint64 CappedExponent(const QByteArray &digits, bool negative) {
    qint64 value = 0;
    for (char c : digits) {
        // The cap is tested after each digit, so a long run like 99999999999999999999 stops at its
        // seventh digit and never overflows.
        value = value * 10 + (c - '0');
        if (value > ExponentCap)
            return negative ? -ExponentCap : ExponentCap;
    }
    return negative ? -value : value;
}

// Mantissa, optional exponent, optional unit after optional blanks: "-1.5e3 kHz".
int ReadNumber(TReader &reader, TScpiParameter &parameter) {
    TScpiNumber &number = parameter.Number;
    if (reader.Take('-'))
        number.Negative = true;
    else
        reader.Take('+');
    QByteArray digits = reader.Digits();
    qint64 exponent = 0;
    if (reader.Take('.')) {
        const QByteArray fraction = reader.Digits();
        digits += fraction;
        // "1.25" gives digits 125 with exponent -2.
        exponent -= fraction.size();
    }
    if (digits.isEmpty())
        return seSyntax;
    // An "E" starts the exponent only when a digit (after a sign) follows; otherwise it begins a
    // unit.
    const char afterE = reader.Peek(1);
    const bool signedExponent = afterE == '+' || afterE == '-';
    if ((reader.Peek() == 'e' || reader.Peek() == 'E') &&
        (IsDigit(afterE) || (signedExponent && IsDigit(reader.Peek(2))))) {
        // Consumes the E in whichever case it was written.
        reader.Take(reader.Peek());
        const bool negative = reader.Take('-');
        if (!negative)
            reader.Take('+');
        exponent += CappedExponent(reader.Digits(), negative);
    }
    qsizetype first = 0;
    // For "0120.50", digits "012050" with exponent -2 become "1205" with exponent -1, that is
    // 120.5; "0.00" leaves no digits, which stands for zero.
    while (first < digits.size() && digits[first] == '0')
        ++first;
    digits.remove(0, first);
    // Trailing zeros only scale the number.
    while (!digits.isEmpty() && digits.endsWith('0')) {
        digits.chop(1);
        ++exponent;
    }
    number.Digits = digits;
    number.Exponent = exponent;

    reader.SkipWhite();
    // Blanks may come before a suffix, so "1.5 MHz" and "1.5MHz" both give Suffix "MHZ".
    if (IsLetter(reader.Peek()))
        parameter.Suffix = reader.Mnemonic();
    return parameter.Suffix.size() > MaxScpiMnemonic ? seCommand : seNoError;
}

int ReadParameter(TReader &reader, TScpiParameter &parameter) {
    const char c = reader.Peek();
    // A lone "-" or "." has no digits and gives -102 from ReadNumber; ".5" is read as 5 with
    // exponent -1.
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
        parameter.Kind = TScpiParameter::TKind::Number;
        return ReadNumber(reader, parameter);
    }
    if (IsLetter(c)) {
        parameter.Kind = TScpiParameter::TKind::Word;
        parameter.Text = reader.Mnemonic();
        return parameter.Text.size() > MaxScpiMnemonic ? seCommand : seNoError;
    }
    if (c == '"' || c == '\'') {
        parameter.Kind = TScpiParameter::TKind::String;
        return reader.String(parameter.Text) ? seNoError : seSyntax;
    }
    return seSyntax;
}

int ReadHeader(TReader &reader, TScpiUnit &unit) {
    if (reader.Take('*')) {
        // A common header has exactly one mnemonic, stored with its "*", which is why the length
        // test allows it one more character.
        unit.Common = true;
        const QByteArray name = reader.Mnemonic();
        if (name.isEmpty())
            return seSyntax;
        unit.Mnemonics.append('*' + name);
    } else {
        unit.Absolute = reader.Take(':');
        // "SOUR:FREQ" gives SOUR and FREQ; an empty name, as in "SOUR::FREQ" or a trailing colon,
        // gives -102.
        do {
            const QByteArray name = reader.Mnemonic();
            if (name.isEmpty())
                return seSyntax;
            unit.Mnemonics.append(name);
        } while (reader.Take(':'));
    }
    for (const QByteArray &name : unit.Mnemonics)
        if (name.size() > MaxScpiMnemonic + int(unit.Common))
            return seCommand;
    // The "?" must follow the last mnemonic directly, with no blank before it.
    unit.Query = reader.Take('?');
    return seNoError;
}

int ReadParameters(TReader &reader, TScpiUnit &unit) {
    // A header with no blank before a parameter, such as "FREQ,1", fails below; blanks alone
    // before the unit end mean no parameters.
    if (reader.AtUnitEnd())
        return seNoError;
    // A header and its parameters are kept apart by blanks.
    if (!reader.SkipWhite())
        return seSyntax;
    if (reader.AtUnitEnd())
        return seNoError;
    while (true) {
        TScpiParameter parameter;
        if (const int error = ReadParameter(reader, parameter))
            return error;
        unit.Parameters.append(parameter);
        reader.SkipWhite();
        if (reader.AtUnitEnd())
            return seNoError;
        // Parameters need commas between them: "1 2" gives -102.
        if (!reader.Take(','))
            return seSyntax;
        reader.SkipWhite();
    }
}

} // namespace

TScpiUnitRead ReadScpiUnit(QByteArrayView line, qsizetype &position) {
    TScpiUnitRead read;
    TReader reader(line, position);
    reader.SkipWhite();
    if (!reader.AtUnitEnd()) {
        read.Error = ReadHeader(reader, read.Unit);
        if (!read.Error)
            read.Error = ReadParameters(reader, read.Unit);
        // Returning here leaves the caller's position untouched.
        if (read.Error)
            return read;
    }
    // The ";" is optional, so the last unit of a line ends at the line's end; an empty unit still
    // moves past its ";".
    reader.Take(';');
    position = reader.Position();
    return read;
}
