#include "platform/IniFiles.h"

#include "platform/DateTimeText.h"
#include "platform/MessageBox.h"
#include "platform/RuleViolation.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <limits>

namespace {

bool SameName(const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool IsQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// Windows strips one pair of matching quotes around a value.
QString Unquote(const QString &value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The text that reads back as value: a line break would start a new line of the file, and
// surrounding blanks or quotes would be lost on reading unless the value is quoted.
QString ValueText(const QString &value) {
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    if (text.isEmpty())
        return text;
    const bool blankEdge = text.front().isSpace() || text.back().isSpace();
    if (blankEdge || Unquote(text) != text)
        return u'"' + text + u'"';
    return text;
}

// Windows-1252 differs from Latin-1 in 0x80..0x9F; its five unassigned bytes map to the C1
// control of the same number, as Windows itself maps them.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString FromWindows1252(const QByteArray &bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = quint8(c);
        text += (b >= 0x80 && b < 0xA0) ? QChar(Windows1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// Ill-formed UTF-16 reads as the replacement character: a lone surrogate could not be written
// back as UTF-8, so the text read is the text a rewrite keeps.
QString ReplaceUnpairedSurrogates(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString Decode(const QByteArray &bytes, bool &utf8Bom) {
    // The byte-order mark found is taken off here; a second one is text of the first line.
    constexpr auto flags = QStringConverter::Flag::ConvertInitialBom;
    utf8Bom = bytes.startsWith("\xEF\xBB\xBF");
    if (utf8Bom)
        return QStringDecoder(QStringDecoder::Utf8, flags)(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return ReplaceUnpairedSurrogates(
            QStringDecoder(QStringDecoder::Utf16LE, flags)(bytes.mid(2)));
    if (bytes.startsWith("\xFE\xFF"))
        return ReplaceUnpairedSurrogates(
            QStringDecoder(QStringDecoder::Utf16BE, flags)(bytes.mid(2)));
    // Stateless: a sequence cut off at the end is an error, not the start of more text. A file in
    // a Western code page may well end in a letter whose byte starts a UTF-8 sequence.
    QStringDecoder utf8(QStringDecoder::Utf8, flags | QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? FromWindows1252(bytes) : text;
}

QString NativeNewline() {
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

} // namespace

struct TIniFile::Document {
    enum class Kind { Other, Section, Key };

    struct Line {
        QString text;
        QString eol; // the line's own end: "\r\n", "\n", or none on a last line
        Kind kind = Kind::Other;
        QString name;             // section or key name
        qsizetype valueStart = 0; // where a key's value begins in text
    };

    std::vector<Line> lines;
    bool utf8Bom = false;
    QString newline = NativeNewline();

    static Line ParseLine(const QString &text, const QString &eol) {
        Line line;
        line.text = text;
        line.eol = eol;
        // A second byte-order mark stays in the text, but does not hide the line's meaning.
        const QString trimmed =
            (text.startsWith(QChar::ByteOrderMark) ? text.mid(1) : text).trimmed();
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.indexOf(u']');
            line.kind = Kind::Section;
            line.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
            return line;
        }
        if (trimmed.startsWith(u';'))
            return line;
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0 || text.left(equals).trimmed().isEmpty())
            return line;
        line.kind = Kind::Key;
        line.name = text.left(equals).trimmed();
        line.valueStart = equals + 1;
        while (line.valueStart < text.size() && IsBlank(text[line.valueStart]))
            ++line.valueStart;
        return line;
    }

    static Document Parse(const QByteArray &bytes) {
        Document document;
        const QString text = Decode(bytes, document.utf8Bom);
        bool newlineSeen = false;
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype lf = text.indexOf(u'\n', start);
            if (lf < 0) {
                document.lines.push_back(ParseLine(text.mid(start), QString()));
                break;
            }
            const bool crlf = lf > start && text[lf - 1] == u'\r';
            const qsizetype end = crlf ? lf - 1 : lf;
            const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
            if (!newlineSeen) {
                document.newline = eol; // new lines follow the file's own style
                newlineSeen = true;
            }
            document.lines.push_back(ParseLine(text.mid(start, end - start), eol));
            start = lf + 1;
        }
        return document;
    }

    QByteArray Serialize() const {
        QString text;
        for (const Line &line : lines)
            text += line.text + line.eol;
        QByteArray bytes = QStringEncoder(QStringEncoder::Utf8)(text);
        return utf8Bom ? "\xEF\xBB\xBF" + bytes : bytes;
    }

    // The first section of that name, as Windows reads it; -1 when there is none.
    int FindSection(const QString &section) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Kind::Section && SameName(lines[i].name, section))
                return int(i);
        }
        return -1;
    }

    int SectionEnd(int header) const {
        size_t i = size_t(header) + 1;
        while (i < lines.size() && lines[i].kind != Kind::Section)
            ++i;
        return int(i);
    }

    int FindKey(const QString &section, const QString &ident) const {
        const int header = FindSection(section);
        if (header < 0)
            return -1;
        for (int i = header + 1, end = SectionEnd(header); i < end; ++i) {
            if (lines[size_t(i)].kind == Kind::Key && SameName(lines[size_t(i)].name, ident))
                return i;
        }
        return -1;
    }

    QStringList Keys(const QString &section) const {
        QStringList keys;
        const int header = FindSection(section);
        if (header < 0)
            return keys;
        for (int i = header + 1, end = SectionEnd(header); i < end; ++i) {
            if (lines[size_t(i)].kind == Kind::Key)
                keys << lines[size_t(i)].name;
        }
        return keys;
    }

    std::optional<QString> Value(const QString &section, const QString &ident) const {
        const int key = FindKey(section, ident);
        if (key < 0)
            return std::nullopt;
        const Line &line = lines[size_t(key)];
        return Unquote(line.text.mid(line.valueStart).trimmed());
    }

    void Insert(int position, const QString &text) {
        // A last line without its end gets one before anything follows it.
        if (position > 0 && lines[size_t(position) - 1].eol.isEmpty())
            lines[size_t(position) - 1].eol = newline;
        lines.insert(lines.begin() + position, ParseLine(text, newline));
    }

    void Set(const QString &section, const QString &ident, const QString &valueText) {
        const int key = FindKey(section, ident);
        if (key >= 0) {
            Line &line = lines[size_t(key)];
            line = ParseLine(line.text.left(line.valueStart) + valueText, line.eol);
            return;
        }
        const QString keyLine = ident + u'=' + valueText;
        const int header = FindSection(section);
        if (header < 0) {
            if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
                Insert(int(lines.size()), QString());
            Insert(int(lines.size()), u'[' + section + u']');
            Insert(int(lines.size()), keyLine);
            return;
        }
        // After the section's last key: blank lines and comments that lead to the next
        // section stay in front of it.
        int position = header + 1;
        for (int i = header + 1, end = SectionEnd(header); i < end; ++i) {
            if (lines[size_t(i)].kind == Kind::Key)
                position = i + 1;
        }
        Insert(position, keyLine);
    }
};

TIniFile::TIniFile(const QString &fileName)
    : fileName_(fileName), document_(std::make_unique<Document>()) {
    QFile file(fileName_);
    if (file.open(QIODevice::ReadOnly))
        *document_ = Document::Parse(file.readAll());
}

TIniFile::~TIniFile() {
    if (journal_.empty())
        return;
    try {
        UpdateFile();
    } catch (const ERuleViolation &e) {
        ShowMessage(e.Message());
    } catch (const std::exception &e) {
        ShowMessage(QString::fromLocal8Bit(e.what()));
    }
}

bool TIniFile::SectionExists(const QString &section) const {
    return !document_->Keys(section).isEmpty();
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const {
    return document_->FindKey(section, ident) >= 0;
}

QStringList TIniFile::ReadSections() const {
    QStringList sections;
    for (const Document::Line &line : document_->lines) {
        if (line.kind == Document::Kind::Section &&
            !sections.contains(line.name, Qt::CaseInsensitive))
            sections << line.name;
    }
    return sections;
}

QStringList TIniFile::ReadSection(const QString &section) const {
    return document_->Keys(section);
}

QString TIniFile::ReadString(const QString &section, const QString &ident,
                             const QString &defaultValue) const {
    return document_->Value(section, ident).value_or(defaultValue);
}

std::optional<qint32> TIniFile::ParseInteger(const QString &text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    if (trimmed.size() > 2 && trimmed[0] == u'0' && (trimmed[1] == u'x' || trimmed[1] == u'X')) {
        const QString digits = trimmed.mid(2);
        if (digits.size() > 8)
            return std::nullopt;
        for (QChar c : digits) {
            if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
                return std::nullopt;
        }
        // Eight hex digits fill all 32 bits, so 0xFFFFFFFF is -1.
        const quint32 value = digits.toUInt(&ok, 16);
        return ok ? std::optional<qint32>(qint32(value)) : std::nullopt;
    }
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const bool sign = i == 0 && (trimmed[i] == u'-' || trimmed[i] == u'+');
        if (!sign && !(trimmed[i] >= u'0' && trimmed[i] <= u'9'))
            return std::nullopt;
    }
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

qint32 TIniFile::ReadInteger(const QString &section, const QString &ident,
                             qint32 defaultValue) const {
    const std::optional<QString> text = document_->Value(section, ident);
    if (!text)
        return defaultValue;
    return ParseInteger(*text).value_or(defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

QDateTime TIniFile::ReadDateTime(const QString &section, const QString &ident,
                                 const QDateTime &defaultValue) const {
    const QString text = ReadString(section, ident, QString());
    if (text.isEmpty())
        return defaultValue;
    return StrToDateTime(text).value_or(defaultValue);
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value) {
    Write write{section, ident, ValueText(value)};
    document_->Set(write.section, write.ident, write.value);
    journal_.push_back(std::move(write));
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, qint32 value) {
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteDateTime(const QString &section, const QString &ident, const QDateTime &value) {
    WriteString(section, ident, DateTimeToStr(value));
}

void TIniFile::UpdateFile() {
    if (journal_.empty())
        return;
    std::vector<Write> writes;
    writes.swap(journal_);
    const auto unableToWrite = [this] {
        throw ERuleViolation(
            QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(fileName_)));
    };

    // The writes go onto the file as it is now, not as it was when this object read it.
    Document current;
    QFile existing(fileName_);
    if (existing.exists()) {
        // A read-only file is the user's to protect, even where the folder would let a
        // replace through.
        if (!(existing.permissions() & QFileDevice::WriteOwner))
            unableToWrite();
        if (!existing.open(QIODevice::ReadOnly))
            unableToWrite();
        current = Document::Parse(existing.readAll());
        existing.close();
    }
    for (const Write &write : writes)
        current.Set(write.section, write.ident, write.value);

    const QByteArray bytes = current.Serialize();
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        unableToWrite();
    *document_ = std::move(current);
}
