#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

// Date and time as text in the user's formats: the short date, a blank and the long time, the
// time left out at midnight. Written and read back with the same formats.

// The short date format, its year always with four digits: a two-digit year would come back
// a century off.
QString ShortDateFormat(const QLocale &locale = QLocale());
// The long time format without a time zone, which the local date-time text does not carry.
QString LongTimeFormat(const QLocale &locale = QLocale());

QString DateTimeToStr(const QDateTime &value, const QLocale &locale = QLocale());
// None when the text is no date (with or without a time) in these formats.
std::optional<QDateTime> StrToDateTime(const QString &text, const QLocale &locale = QLocale());

// The date-time counted as zero days: midnight of 30 December 1899, local time.
QDateTime ZeroDateTime();
