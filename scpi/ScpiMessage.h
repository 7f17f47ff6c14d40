#pragma once

// A program message as a client writes it, cut into its units: "SOUR:FREQ 1.5 MHz;PHAS 90"
// holds two. Each unit is read only when it is run, so a unit that waits for the generator
// (*OPC?) leaves the rest of the line unread until then.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// A decimal number exactly as written: Digits times ten to the power of Exponent.
struct TScpiNumber {
    bool Negative = false;
    QByteArray Digits; // without leading zeros; empty for zero
    qint64 Exponent = 0;
};

struct TScpiParameter {
    enum class TKind { Number, Word, String };
    TKind Kind = TKind::Number;
    TScpiNumber Number; // for a number
    QByteArray Suffix;  // the unit after a number, in capitals ("MHZ"); empty for none
    QByteArray Text;    // a word in capitals ("ON", "FMSW"), or a string's contents
};

struct TScpiUnit {
    bool Common = false;   // "*IDN?"
    bool Absolute = false; // a leading ":" starts again at the root
    bool Query = false;
    QList<QByteArray> Mnemonics; // in capitals
    QList<TScpiParameter> Parameters;
};

// The next unit of a line, from position on; position moves past it and its ";". An empty unit
// (";;", a line of blanks) gives one without mnemonics. On a fault of the grammar the error
// number (-102, or -100 for a mnemonic longer than any an instrument takes) is set and the
// position is left where it was: the rest of the line cannot be trusted.
struct TScpiUnitRead {
    TScpiUnit Unit;
    int Error = 0;
};
TScpiUnitRead ReadScpiUnit(QByteArrayView line, qsizetype &position);

// The longest mnemonic a program may send.
constexpr int MaxScpiMnemonic = 12;
