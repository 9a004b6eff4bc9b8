/*
 * Converts between calendar dates and the stored seconds count in unsigned 32-bit arithmetic,
 * using day-of-year tables for common and leap years and a four-year cycle that starts with 1989.
 */
#include "core/geodesy/time_base.h"

namespace zk {

namespace {

constexpr uint32_t kCommonYearDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr uint32_t kLeapYearDays[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr uint32_t kSecondsPerDay = 86400;

bool leap(uint32_t year) { return year % 4 == 0; }

}  // namespace

uint32_t timestamp_from_date(const SystemTime& date) {
    // Unsigned arithmetic throughout: dates before the base wrap, as stored times do.
    const uint32_t year = date.year;
    const uint32_t month_index = (date.month >= 1 && date.month <= 12) ? date.month - 1U : 0U;
    // For 1989-12-31, leap_days is 0 and days = 334 + 30 = 364, which the base offset below turns
    // into timestamp 0.
    const uint32_t leap_days = (year - 1U) / 4U - 1988U / 4U;  // leap years from 1989 up to year - 1
    uint32_t days = (year - 1989U) * 365U + leap_days;
    days += leap(year) ? kLeapYearDays[month_index] : kCommonYearDays[month_index];
    days += static_cast<uint32_t>(date.day) - 1U;
    days -= 364U;  // the base is the last day of 1989
    return days * kSecondsPerDay + static_cast<uint32_t>(date.hour) * 3600U +
           static_cast<uint32_t>(date.minute) * 60U + date.second;
}

SystemTime date_from_timestamp(uint32_t timestamp) {
    // Timestamp 0 gives days 364 and year 1989; since table[11] = 334 <= 364, the month is 12 and
    // the day 364 - 334 + 1 = 31.
    uint32_t days = timestamp / kSecondsPerDay + 364U;  // days since 1989-01-01
    const uint32_t seconds = timestamp % kSecondsPerDay;
    // Four-year cycles starting with 1989: 365, 365, 365, 366 days.
    uint32_t year = 1989U + 4U * (days / 1461U);
    days %= 1461U;
    // At most three common years are removed, so the fourth year of a cycle keeps day index 365
    // for its 366th day.
    for (int i = 0; i < 3 && days >= 365U; ++i) {
        days -= 365U;
        ++year;
    }
    const uint32_t* table = leap(year) ? kLeapYearDays : kCommonYearDays;
    int month = 11;
    // Finds the last month whose first-day offset is at or below days.
    while (month > 0 && days < table[month]) {
        --month;
    }
    SystemTime t;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month + 1);
    t.day = static_cast<uint16_t>(days - table[month] + 1U);
    t.hour = static_cast<uint16_t>(seconds / 3600U);
    t.minute = static_cast<uint16_t>(seconds / 60U % 60U);
    t.second = static_cast<uint16_t>(seconds % 60U);
    t.milliseconds = 0;
    return t;
}

}  // namespace zk
