#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace store {

// Integer text as the data files hold it. Reading accepts leading blanks, one sign,
// decimal digits or a hexadecimal form ("$", "x", "X", "0x", "0X") taken as a 32-bit
// pattern; anything else, trailing blanks included, is not an integer.
std::optional<qint32> parseInteger(QByteArrayView text);

// parseInteger, or the integer-failure StoreError naming the text (its first 200 characters
// and an ellipsis when it is longer).
qint32 readInteger(QByteArrayView text);

// Shortest decimal text, "-" in front of negative values.
QByteArray writeInteger(qint32 value);

// Counter arithmetic at the 32-bit limits is defined: it wraps as two's complement
// does (a counter at 2147483647 plus one is -2147483648), never undefined behaviour.
qint32 wrappingAdd(qint32 a, qint32 b);
qint32 wrappingSub(qint32 a, qint32 b);

} // namespace store
