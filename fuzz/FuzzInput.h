#pragma once

// What the fuzz harnesses share: reading numbers and text off the input, and a check that stops
// the run loudly, so libFuzzer and the corpus replay both see the fault.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                                \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, qPrintable(QString(what)));    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// A text as the INI file writes a value: a line break would start a line of its own, so each
// becomes a blank.
inline QString AsWritten(QString value) {
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

// A folder for the files a harness writes, in memory where the machine has a RAM disk, for the
// whole run.
inline QString FuzzFolder() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/veltrane-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/veltrane-fuzz-XXXXXX"));
    return dir.path();
}

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return position_ >= size_; }
    // The next byte; 0 once the input is used up.
    std::uint8_t Byte() { return Empty() ? 0 : data_[position_++]; }
    std::uint32_t Word() {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i)
            word = word << 8 | Byte();
        return word;
    }
    // A number in [0, 1).
    double Share() { return Byte() / 256.0; }
    // Up to maxLength bytes, as given.
    QByteArray Bytes(int maxLength) {
        const int length = Byte() % (maxLength + 1);
        QByteArray bytes;
        for (int i = 0; i < length && !Empty(); ++i)
            bytes.append(char(Byte()));
        return bytes;
    }
    // The rest of the input.
    QByteArray Rest() {
        const QByteArray rest(reinterpret_cast<const char *>(data_ + position_),
                              qsizetype(size_ - std::min(position_, size_)));
        position_ = size_;
        return rest;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t position_ = 0;
};
