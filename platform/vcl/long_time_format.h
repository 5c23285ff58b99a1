#pragma once

#include <QString>
#include <QTime>
#include <string_view>

namespace vcl {

// How the user's region writes a time of day.
struct TimeRegion {
    bool leadingZero = true;
    // As the region gives it; formatting uses it when it is one character, ":" when longer,
    // nothing when empty.
    QString separator = QStringLiteral(":");
    bool twelveHour = false;
    QString amText = QStringLiteral("AM");
    QString pmText = QStringLiteral("PM");
    bool ampmBefore = false;

    friend bool operator==(const TimeRegion&, const TimeRegion&) = default;
};

// The region's fields from its time format (strftime form, e.g. "%H:%M:%S" or "%r"); `%r` stands
// for `ampmFormat`. A format with no hour reads as the default region.
TimeRegion timeRegionFromFormat(std::string_view timeFormat, std::string_view ampmFormat,
                                const QString& amText, const QString& pmText);

// The region of LC_TIME, read anew at each call so a change while running is followed.
TimeRegion systemTimeRegion();

// The long time format: hours (1 to 12 on a 12-hour clock), two-digit minutes and seconds, and
// on a 12-hour clock the AM or PM text set off by one blank.
QString formatLongTime(const QTime& time, const TimeRegion& region);

QString LongTimeString(const QTime& time);

} // namespace vcl
