#include "cli/TimeText.h"

#include <cstdio>

namespace velmoria::cli {
namespace {

struct CivilDate {
    long long year;
    unsigned month; // 1 to 12
    unsigned day;   // 1 to 31
};

// The proleptic Gregorian date of a day counted from 1970-01-01, for every
// day 64-bit seconds reach: the calendar repeats every 400 years (146097
// days), so the count is cut into eras and a day within one.
CivilDate DateOfDay(long long days) {
    const long long z = days + 719468; // from 0000-03-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * dayOfYear + 2) / 153; // March is 0
    const auto day = static_cast<unsigned>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(shifted < 10 ? shifted + 3 : shifted - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

} // namespace

std::string TimeText(platform::FileTime time, bool iso) {
    constexpr long long kSecondsPerDay = 86400;
    const long long seconds = time.seconds;
    // Floored, so a time before 1970 falls in the day it belongs to.
    long long days = seconds / kSecondsPerDay;
    long long ofDay = seconds % kSecondsPerDay;
    if (ofDay < 0) {
        ofDay += kSecondsPerDay;
        --days;
    }
    const CivilDate date = DateOfDay(days);
    char year[32];
    if (date.year >= 0 && date.year <= 9999) {
        std::snprintf(year, sizeof year, "%04lld", date.year);
    } else {
        std::snprintf(year, sizeof year, "%+05lld", date.year);
    }
    char text[96];
    std::snprintf(text, sizeof text,
                  iso ? "%s-%02u-%02uT%02lld:%02lld:%02lldZ"
                      : "%s-%02u-%02u %02lld:%02lld:%02lld UTC",
                  year, date.month, date.day, ofDay / 3600, ofDay / 60 % 60, ofDay % 60);
    return text;
}

} // namespace velmoria::cli
