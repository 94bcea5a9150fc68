#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace store {

// The journals' time stamp: the locale's short date, a blank, the long time (hours,
// minutes, seconds; no time zone). At exactly 00:00:00 (milliseconds ignored) the date alone.
QString timeStamp(const QDateTime& now, const QLocale& locale);

} // namespace store
