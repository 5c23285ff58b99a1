/*
 * Formats a time of day the way the user's locale writes it. The locale's strftime-style format is
 * first expanded, then scanned conversion by conversion to fill a TimeRegion with the hour style,
 * separator and AM/PM placement. formatLongTime needs only that region, so it can be used without
 * touching the locale. LongTimeString joins both steps and reads the locale afresh on each call.
 */
#include "platform/vcl/long_time_format.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace vcl {

namespace {

// Replaces the composite conversions by what they stand for, so the fields can be read off.
std::string expandComposites(std::string_view format, std::string_view ampmFormat) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char c = format[i + 1];
        if (c == 'r')
            out += ampmFormat.empty() ? std::string_view("%I:%M:%S %p") : ampmFormat;
        else if (c == 'T')
            out += "%H:%M:%S";
        else if (c == 'R')
            out += "%H:%M";
        else {
            // Copying both characters together keeps "%%T" intact: the second '%' is consumed here
            // and cannot pair with the T.
            out += '%';
            out += c;
        }
        ++i;
    }
    return out;
}

// One conversion within the format, covering the characters from begin up to but not including
// end. A letter of 0 means that the format stopped before one came.
struct Conversion {
    std::size_t begin = 0;
    std::size_t end = 0;
    char flag = 0;
    char letter = 0;
};

// The conversion starting at `pos` (a '%'): optional GNU flag and width, E/O modifier, letter.
Conversion readConversion(const std::string& f, std::size_t pos) {
    Conversion c;
    c.begin = pos;
    std::size_t i = pos + 1;
    // The flag is taken before the width, so in "%02I" the '0' is the flag and the 2 is the width.
    // The end always lies past the '%', which keeps the caller's scan moving.
    if (i < f.size() && (f[i] == '-' || f[i] == '_' || f[i] == '0' || f[i] == '^' || f[i] == '#'))
        c.flag = f[i++];
    while (i < f.size() && f[i] >= '0' && f[i] <= '9')
        ++i;
    if (i < f.size() && (f[i] == 'E' || f[i] == 'O'))
        ++i;
    c.letter = i < f.size() ? f[i] : 0;
    c.end = i < f.size() ? i + 1 : i;
    return c;
}

} // namespace

TimeRegion timeRegionFromFormat(std::string_view timeFormat, std::string_view ampmFormat,
                                const QString& amText, const QString& pmText) {
    TimeRegion region;
    region.amText = amText;
    region.pmText = pmText;
    const std::string f = expandComposites(timeFormat, ampmFormat);

    // In "%I:%M:%S %p" the hour is found at 0, ":" is gathered up to %M, and the marker is found
    // at 9, after the hour. The result is a twelve-hour clock with a leading zero and the marker
    // behind.
    std::size_t ampmAt = std::string::npos;
    std::size_t hourAt = std::string::npos;
    std::string separator;
    bool inSeparator = false;
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            if (inSeparator)
                separator += f[i];
            ++i;
            continue;
        }
        const Conversion c = readConversion(f, i);
        i = c.end;
        if (c.letter == '%') {
            if (inSeparator)
                separator += '%';
            continue;
        }
        // The text after the hour counts as the separator only if the minutes are the next
        // conversion; otherwise it is dropped.
        if (inSeparator) {
            inSeparator = false;
            if (c.letter != 'M')
                separator.clear();
        }
        // Noted before the hour test below, so a marker is found on either side of the hour.
        if ((c.letter == 'p' || c.letter == 'P') && ampmAt == std::string::npos)
            ampmAt = c.begin;
        if (hourAt != std::string::npos)
            continue;
        switch (c.letter) {
        case 'H':
        case 'I':
            region.leadingZero = c.flag != '-' && c.flag != '_';
            break;
        case 'k':
        case 'l':
            region.leadingZero = c.flag == '0';
            break;
        default:
            // Continues the scanning loop, so the lines after the switch run only for an hour
            // conversion.
            continue;
        }
        hourAt = c.begin;
        region.twelveHour = c.letter == 'I' || c.letter == 'l';
        inSeparator = true;
    }
    // A format with no hour conversion tells nothing about the layout, so a fixed region with ":"
    // is used, keeping the given marker texts.
    if (hourAt == std::string::npos)
        return TimeRegion{true, QStringLiteral(":"), false, amText, pmText, false};
    region.separator = QString::fromUtf8(separator);
    region.ampmBefore = ampmAt != std::string::npos && ampmAt < hourAt;
    return region;
}

TimeRegion systemTimeRegion() {
    // The empty name selects the locale from the environment, in an object of its own, so the
    // process's global locale stays unchanged. The "C" locale is the fallback.
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return TimeRegion{};
    const TimeRegion region =
        timeRegionFromFormat(nl_langinfo_l(T_FMT, loc), nl_langinfo_l(T_FMT_AMPM, loc),
                             QString::fromUtf8(nl_langinfo_l(AM_STR, loc)),
                             QString::fromUtf8(nl_langinfo_l(PM_STR, loc)));
    // The langinfo strings belong to the locale object. They have been copied into the region by
    // now, so it must not be freed any earlier.
    freelocale(loc);
    return region;
}

QString formatLongTime(const QTime& time, const TimeRegion& region) {
    int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    if (region.twelveHour)
        hour = hour % 12 == 0 ? 12 : hour % 12;
    // A separator of one UTF-16 unit is used as it is, a longer one gives way to ":", and an empty
    // one leaves the fields joined.
    QString separator;
    if (region.separator.size() == 1)
        separator = region.separator;
    else if (region.separator.size() > 1)
        separator = QStringLiteral(":");
    const auto two = [](int v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };

    QString text = (region.leadingZero ? two(hour) : QString::number(hour)) + separator +
                   two(time.minute()) + separator + two(time.second());
    if (region.twelveHour) {
        // Chosen by the 24-hour value, because the reduced hour no longer tells morning from
        // afternoon: 15:04:05 becomes "3:04:05 PM" without a leading zero and with the marker
        // behind.
        const QString& marker = time.hour() < 12 ? region.amText : region.pmText;
        text = region.ampmBefore ? marker + u' ' + text : text + u' ' + marker;
    }
    return text;
}

QString LongTimeString(const QTime& time) {
    return formatLongTime(time, systemTimeRegion());
}

} // namespace vcl
