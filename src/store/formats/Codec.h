#pragma once

#include "store/formats/Lines.h"

#include <QByteArray>
#include <QString>

namespace store {

// Windows-1251 <-> Unicode, where text meets a person, the same on every system;
// every byte value round-trips (0x98, unassigned in Windows-1251, maps to U+0098 and back).
QString decode(QByteArrayView bytes);
// Characters Windows-1251 cannot hold become "?" (one per character, surrogate pairs included).
QByteArray encode(QStringView text);

// Lines as a multi-line field shows them: each line from index from on decoded, joined by "\n".
QString decodeLines(const Lines& lines, qsizetype from = 0);
// A multi-line field's text as lines: cut at each "\n", each piece encoded; empty text is no line.
Lines encodeLines(const QString& text);

} // namespace store
