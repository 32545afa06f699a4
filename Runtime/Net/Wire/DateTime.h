#pragma once
// DateTime: a point in time as 100-nanosecond ticks since 0001-01-01 00:00, with the
// conversions to and from the OLE Automation date (days since 1899-12-30 as a double, the
// time of day as the fraction; millisecond precision).
#include <cstdint>

namespace Corvane::Net {

struct DateTime {
    std::int64_t ticks = 0;

    static constexpr std::int64_t TICKS_PER_MILLISECOND = 10'000;
    static constexpr std::int64_t TICKS_PER_DAY = 864'000'000'000;
    static constexpr std::int64_t MAX_TICKS = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999

    /// Year 1..9999, month 1..12, day 1..31; throws ArgumentOutOfRangeException otherwise.
    static DateTime Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

    /// Throws ArgumentException "Not a legal OleAut date." outside (-657435, 2958466) or for NaN.
    static DateTime FromOADate(double date);
    /// Throws OverflowException "Not a legal OleAut date." before year 100.
    [[nodiscard]] double ToOADate() const;

    friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace Corvane::Net
