#pragma once

#include <QByteArray>
#include <QString>

namespace store {

// Windows-1251 <-> Unicode, where text meets a person. Built on Qt's converters;
// every byte value round-trips (0x98, unassigned in Windows-1251, maps to U+0098 and back).
QString decode(QByteArrayView bytes);
// Characters Windows-1251 cannot hold become "?" (one per character, surrogate pairs included).
QByteArray encode(QStringView text);

} // namespace store
