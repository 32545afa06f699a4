/*
 * Converts calendar fields to ticks, and ticks to and from OLE Automation dates. Both OLE
 * conversions work in whole milliseconds relative to 1899-12-30. Before that day the whole part of
 * the double counts backwards but the fraction still counts forwards, so each direction mirrors
 * the time of day.
 */
#include <corvane/net/wire/DateTime.h>

#include <cmath>

#include <corvane/net/wire/Errors.h>

namespace Corvane::Net {
namespace {

constexpr std::int64_t MILLIS_PER_DAY = 86'400'000;
// Ticks from 0001-01-01 to 1899-12-30, the OLE Automation epoch.
constexpr std::int64_t DOUBLE_DATE_OFFSET = 599'264'352'000'000'000;
// 0100-01-01, the earliest OLE Automation date.
constexpr std::int64_t OA_DATE_MIN_AS_TICKS = 31'241'376'000'000'000;
// Both bounds are exclusive: 0100-01-01 is day -657434 and 9999-12-31 is day 2958465. A value such
// as -657434.5 is still legal, being noon of the first day.
constexpr double OA_DATE_MIN_AS_DOUBLE = -657435.0;
constexpr double OA_DATE_MAX_AS_DOUBLE = 2958466.0;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

DateTime DateTime::Make(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    static constexpr int DAYS_BEFORE[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                              {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        throw ArgumentOutOfRangeException("Year, Month, and Day parameters describe an un-representable DateTime.");
    const auto& table = DAYS_BEFORE[IsLeap(year) ? 1 : 0];
    if (day < 1 || day > table[month] - table[month - 1])
        throw ArgumentOutOfRangeException("Year, Month, and Day parameters describe an un-representable DateTime.");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw ArgumentOutOfRangeException("Hour, Minute, and Second parameters describe an un-representable DateTime.");
    // Leap days are counted over the full years before this one. 1899-12-30 gives 692770 + 474 -
    // 18 + 4 + 334 + 29 = 693593 days, which is the epoch offset.
    const std::int64_t y = year - 1;
    const std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400 + table[month - 1] + day - 1;
    const std::int64_t seconds = hour * 3600LL + minute * 60LL + second;
    return DateTime{days * TICKS_PER_DAY + seconds * 10'000'000 + millisecond * TICKS_PER_MILLISECOND};
}

DateTime DateTime::FromOADate(double date) {
    // Written as a negated test so that NaN, which fails both comparisons, is rejected too.
    if (!(date < OA_DATE_MAX_AS_DOUBLE && date > OA_DATE_MIN_AS_DOUBLE)) throw ArgumentException("Not a legal OleAut date.");
    // Rounds to the nearest millisecond, halves away from zero. For -1.25 this is -108,000,000,
    // which the mirroring turns into -64,800,000: 06:00 on 1899-12-29.
    auto millis = static_cast<std::int64_t>(date * static_cast<double>(MILLIS_PER_DAY) + (date >= 0 ? 0.5 : -0.5));
    // Before the epoch the fraction still counts forward within the day.
    if (millis < 0) millis -= (millis % MILLIS_PER_DAY) * 2;
    millis += DOUBLE_DATE_OFFSET / TICKS_PER_MILLISECOND;
    if (millis < 0 || millis >= MAX_TICKS / TICKS_PER_MILLISECOND + 1) throw ArgumentException("Not a legal OleAut date.");
    return DateTime{millis * TICKS_PER_MILLISECOND};
}

double DateTime::ToOADate() const {
    std::int64_t value = ticks;
    if (value == 0) return 0.0;
    // A bare time of day counts from the epoch.
    if (value < TICKS_PER_DAY) value += DOUBLE_DATE_OFFSET;
    if (value < OA_DATE_MIN_AS_TICKS) throw OverflowException("Not a legal OleAut date.");
    std::int64_t millis = (value - DOUBLE_DATE_OFFSET) / TICKS_PER_MILLISECOND;
    if (millis < 0) {
        // The reverse mirroring: -64,800,000 loses 2 * 21,600,000 and becomes -108,000,000, which
        // is -1.25.
        const std::int64_t frac = millis % MILLIS_PER_DAY;
        if (frac != 0) millis -= (MILLIS_PER_DAY + frac) * 2;
    }
    return static_cast<double>(millis) / static_cast<double>(MILLIS_PER_DAY);
}

}  // namespace Corvane::Net
