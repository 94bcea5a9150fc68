#include "store/formats/TimeStamp.h"

namespace store {

namespace {

// The locale's long time format with only hours, minutes and seconds: time-zone fields
// ("t") and milliseconds ("z", with the separator before them) are taken out.
QString longTimeWithoutZone(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out.append(c);
        } else if (!quoted && c == QLatin1Char('t')) {
            continue;
        } else if (!quoted && c == QLatin1Char('z')) {
            if (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back() == QLatin1Char(',')))
                out.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('z'))
                ++i;
        } else {
            out.append(c);
        }
    }
    return out.simplified();
}

} // namespace

QString timeStamp(const QDateTime& now, const QLocale& locale)
{
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QTime time = now.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + QLatin1Char(' ') + locale.toString(time, longTimeWithoutZone(locale));
}

} // namespace store
