/*
 * Converts date-times to and from text with the locale's short date and long time formats,
 * adjusted so that the text reads back the same. ForEachRun finds runs of one pattern letter
 * outside quoted text. ShortDateFormat widens two-letter year runs to four, and LongTimeFormat
 * removes time zone runs. DateTimeToStr and StrToDateTime both use these two formats.
 */
#include "platform/DateTimeText.h"

namespace {

// Calls visit(position, length) for every run of the pattern letter outside quoted text.
template <typename Visit> void ForEachRun(const QString &format, QChar letter, Visit visit) {
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] == u'\'') {
            // Each quote flips the quoted state; a doubled quote flips it twice and so leaves it
            // as it was.
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted || format[i] != letter) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < format.size() && format[end] == letter)
            ++end;
        visit(i, end - i);
        i = end;
    }
}

bool IsMidnight(const QTime &time) {
    return time.hour() == 0 && time.minute() == 0 && time.second() == 0;
}

} // namespace

QString ShortDateFormat(const QLocale &locale) {
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString result;
    qsizetype copied = 0;
    ForEachRun(format, u'y', [&](qsizetype position, qsizetype length) {
        result += format.mid(copied, position - copied);
        // Only a run of exactly two y becomes yyyy: "dd/MM/yy" gives "dd/MM/yyyy", while y or yyyy
        // is copied as it is.
        result += length == 2 ? QStringLiteral("yyyy") : format.mid(position, length);
        copied = position + length;
    });
    return result + format.mid(copied);
}

QString LongTimeFormat(const QLocale &locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    qsizetype copied = 0;
    ForEachRun(format, u't', [&](qsizetype position, qsizetype length) {
        qsizetype start = position;
        // Blanks in front of the zone go with it, so "HH:mm:ss t" becomes "HH:mm:ss" with no
        // trailing blank.
        while (start > copied && format[start - 1].isSpace())
            --start;
        result += format.mid(copied, start - copied);
        copied = position + length;
    });
    return (result + format.mid(copied)).trimmed();
}

QString DateTimeToStr(const QDateTime &value, const QLocale &locale) {
    const QString date = locale.toString(value.date(), ShortDateFormat(locale));
    // Milliseconds are not checked, so 00:00:00.500 still counts as midnight and loses its time
    // part.
    if (IsMidnight(value.time()))
        return date;
    return date + u' ' + locale.toString(value.time(), LongTimeFormat(locale));
}

std::optional<QDateTime> StrToDateTime(const QString &text, const QLocale &locale) {
    const QString trimmed = text.trimmed();
    const QString dateFormat = ShortDateFormat(locale);
    QDateTime value = locale.toDateTime(trimmed, dateFormat + u' ' + LongTimeFormat(locale));
    // Text with no time, as DateTimeToStr writes at midnight, is read by its date alone and given
    // 00:00.
    if (!value.isValid()) {
        const QDate date = locale.toDate(trimmed, dateFormat);
        if (date.isValid())
            value = QDateTime(date, QTime(0, 0));
    }
    if (!value.isValid())
        return std::nullopt;
    return value;
}

QDateTime ZeroDateTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}
