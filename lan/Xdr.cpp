/*
 * Decodes and encodes XDR. The reader walks a byte view with a position and a failure flag that,
 * once cleared, stays cleared. The writer appends big-endian words and padded opaque data to a
 * buffer of its own.
 */
#include "lan/Xdr.h"

#include <QtEndian>

namespace {

// Rounds up to a multiple of four by adding three and clearing the two low bits: 5 gives 8, 8
// stays 8 and 0 stays 0.
constexpr qsizetype Padded(qsizetype length) {
    return (length + 3) & ~qsizetype(3);
}

} // namespace

quint32 TXdrReader::Unsigned() {
    if (!ok_ || bytes_.size() - position_ < 4) {
        ok_ = false;
        return 0;
    }
    const quint32 value = qFromBigEndian<quint32>(bytes_.data() + position_);
    position_ += 4;
    return value;
}

bool TXdrReader::Boolean() {
    const quint32 value = Unsigned();
    if (value > 1)
        ok_ = false;
    return ok_ && value == 1;
}

QByteArrayView TXdrReader::Fixed(quint32 length) {
    // Compared as 64-bit numbers: a length near 4 GiB must not wrap.
    if (!ok_ || qint64(Padded(qsizetype(length))) > qint64(bytes_.size() - position_)) {
        ok_ = false;
        return {};
    }
    const QByteArrayView view = bytes_.sliced(position_, length);
    // Only length bytes are returned, but the position moves past the padding too, so the next
    // read starts on a four-byte boundary.
    position_ += Padded(length);
    return view;
}

QByteArray TXdrReader::Opaque(quint32 maxLength) {
    const quint32 length = Unsigned();
    if (length > maxLength)
        ok_ = false;
    if (!ok_)
        return {};
    return Fixed(length).toByteArray();
}

TXdrWriter &TXdrWriter::Unsigned(quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    bytes_.append(bytes, 4);
    return *this;
}

TXdrWriter &TXdrWriter::Opaque(QByteArrayView bytes) {
    Unsigned(quint32(bytes.size()));
    bytes_.append(bytes);
    // Pads with zeros: five bytes get three more after them, and four bytes get none.
    bytes_.append(Padded(bytes.size()) - bytes.size(), '\0');
    return *this;
}
