#pragma once

// The panel's settings by the names a script gives them, and their values as people write them:
// with the unit the panel shows (1.5MHz, 250k, -12.5dBm, 90deg, 2.5us, 12.5%) or as a plain
// number in that unit. Ranges are the panel's parameter table's, units, resolutions and the words
// of the switches its unit table's; the command a setting travels with is the panel's
// setting-to-command map.

#include "ctl/Parsed.h"
#include "model/Units.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A unit as the tool reads and writes it. A quantity is counted in steps of 10^-fractionDigits
// of the shown unit, as the panel counts its values in the unit of the last displayed digit.
struct TUnit {
    TQuantity Quantity = TQuantity::Frequency;
    int ShownExponent = 0; // the unit of a plain number as a power of ten of the quantity's unit:
                           // -6 for "us"
    QString Examples;

    // The quantity's unit: "Hz", "s", "deg", "dBm", "%".
    QString Base() const;
    // The unit of a plain number: "us" for the sweep resolution.
    QString Shown() const;
};

// Steps of the shown unit; a text that is finer than one step, has no number or another unit
// gives a message. A number too large for 64 bits saturates, so a range test refuses it.
TParsed<qint64> ParseQuantity(const QString &text, const TUnit &unit, int fractionDigits);
// Steps written in the shown unit: -699 steps of 0.1 dBm are "-69.9 dBm", 120000000 Hz are
// "120 MHz".
QString FormatQuantity(qint64 steps, const TUnit &unit, int fractionDigits);
// ParseQuantity and a test against min..max; messages start with what.
TParsed<qint64> ParseQuantityIn(const QString &what, const QString &text, const TUnit &unit,
                                int fractionDigits, qint64 min, qint64 max);

// A panel setting as the tool names it, with its setting index (the panel's StoreSetting index).
// A switch setting takes the words of its index; the nine numeric parameters take numbers.
struct TNamedSetting {
    QString Name;
    int Index;
    QString Caption;
};

const QList<TNamedSetting> &NamedSettings();
// Names compare without regard to case.
const TNamedSetting *FindSetting(const QString &name);

// The unit and resolution of parameter 0..8, from the panel's unit table.
const TUnit &ParameterUnit(int parameter);
int ParameterFractionDigits(int parameter);

// The command value for a setting, checked against the parameter table's range or the
// setting's words; the message names the setting.
TParsed<qint32> ParseSettingValue(const TNamedSetting &setting, const QString &text);

// One line per setting for the help: name, caption, range or words, examples.
QStringList SettingHelpLines();
