#pragma once

// XDR, the external data representation of ONC RPC: big-endian 32-bit units, opaque data and
// strings with a length in front, padded to a multiple of four bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Reads from bytes it does not own. A read past the end, or a length above what the caller
// allows, marks the reader failed; every later read gives zero or nothing, so a decoder reads
// all its fields and asks Ok() once.
class TXdrReader {
public:
    explicit TXdrReader(QByteArrayView bytes) : bytes_(bytes) {}

    quint32 Unsigned();
    qint32 Signed() { return qint32(Unsigned()); }
    // Any value other than 0 and 1 is no boolean and fails.
    bool Boolean();
    // Variable-length opaque data or a string of at most maxLength bytes.
    QByteArray Opaque(quint32 maxLength);
    // Fixed-length opaque data.
    QByteArrayView Fixed(quint32 length);

    bool Ok() const { return ok_; }
    // Whether every byte was read, as a whole argument must be.
    bool AtEnd() const { return ok_ && position_ == bytes_.size(); }
    qsizetype Remaining() const { return ok_ ? bytes_.size() - position_ : 0; }
    void Fail() { ok_ = false; }

private:
    QByteArrayView bytes_;
    qsizetype position_ = 0;
    bool ok_ = true;
};

class TXdrWriter {
public:
    TXdrWriter &Unsigned(quint32 value);
    TXdrWriter &Signed(qint32 value) { return Unsigned(quint32(value)); }
    TXdrWriter &Boolean(bool value) { return Unsigned(value ? 1 : 0); }
    TXdrWriter &Opaque(QByteArrayView bytes);
    TXdrWriter &Raw(QByteArrayView bytes) {
        bytes_.append(bytes);
        return *this;
    }

    const QByteArray &Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};
