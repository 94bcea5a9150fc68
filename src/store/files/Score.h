#pragma once

#include "store/formats/Lines.h"

#include <QString>
#include <optional>

namespace store {

// Total = points received (line 1) + messages written (line 3) - points removed (line 4),
// read in that order; the first line that is not an integer raises the integer failure.
// 32-bit arithmetic wraps (defined) at the limits.
qint32 total(const Lines& profile);

// The title of the last RankTable entry whose test holds for v, in the installed translation
// (the client's Russian); nothing for a negative v.
std::optional<QString> rankTitle(qint32 v);

// What a rating bar of range 0..2000 holds when set to v.
int clampToBar(qint32 v);

} // namespace store
