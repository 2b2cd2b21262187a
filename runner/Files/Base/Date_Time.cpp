// Date-time values over the C library's 64-bit time conversions.
#include "Files/Base/Date_Time.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/UserLocale.h"

// Dates are day counts that pass through whole seconds since 1970 on their way to and from the C
// library's broken-down time. Date_TakeApart and Date_Print go from a date to fields or text, and
// Date_Compose goes from fields back to seconds. This switch is read by Date_CurrentTm and
// Date_Print, while the other two conversions take the choice as a parameter.
bool g_DateUseLocal = true;

namespace {
constexpr double SECONDS_PER_DAY = 86400.0;
constexpr double UNIX_EPOCH_DAYS = 25569.0;  // 1 January 1970 counted from 30 December 1899
}  // namespace

// For t = 86400 this gives about 25570.0000058, which Date_ToSeconds turns into about 86400.5 and
// cuts to 86400, so small rounding errors cannot drop a second.
double Date_FromSeconds(int64_t t) { return (static_cast<double>(t) + 0.5) / SECONDS_PER_DAY + UNIX_EPOCH_DAYS; }

int64_t Date_ToSeconds(double d) { return Common_TruncToInt64((d - UNIX_EPOCH_DAYS) * SECONDS_PER_DAY); }

bool Date_TakeApart(double d, bool local, std::tm* out) {
    // Truncation lets a date less than one second before 1970 through as 0; NaN becomes INT64_MIN
    // and is refused below.
    const int64_t t = Date_ToSeconds(d);
    // The library would take earlier times apart too; they are refused, as the
    // date built-ins promise.
    if (t < 0) return false;
    const std::time_t tt = static_cast<std::time_t>(t);
    return (local ? localtime_r(&tt, out) : gmtime_r(&tt, out)) != nullptr;
}

bool Date_Compose(std::tm* fields, bool local, int64_t* t) {
    // A negative value makes mktime work out itself whether daylight saving applies.
    fields->tm_isdst = -1;
    // Normalising a copy leaves the caller's other fields untouched on failure.
    std::tm copy = *fields;
    const std::time_t r = local ? mktime(&copy) : timegm(&copy);
    // -1 is also 31 December 1969 23:59:59, which is refused all the same.
    if (r < 0) return false;
    *fields = copy;
    *t = static_cast<int64_t>(r);
    return true;
}

double Date_Now() { return Date_FromSeconds(static_cast<int64_t>(std::time(nullptr))); }

std::tm Date_CurrentTm() {
    std::tm tm{};
    const std::time_t now = std::time(nullptr);
    if (g_DateUseLocal) localtime_r(&now, &tm);
    else gmtime_r(&now, &tm);
    return tm;
}

bool Date_IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int Date_DaysInMonth(int64_t year, int month) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && Date_IsLeapYear(year) ? 29 : DAYS[month - 1];
}

bool Date_IsValidDate(int64_t day, int64_t month, int64_t year) {
    if (year < 0 || month < 1 || month > 12) return false;
    if (day < 1 || day > Date_DaysInMonth(year, static_cast<int>(month))) return false;
    return year >= 1970;
}

int64_t Date_SecondsIntoYear(int64_t year, int month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    if (year < 0) return 0;
    int64_t days = day - 1;
    // For 1 March 2024 this adds 31 and 29 days, giving 60 * 86400 = 5184000 seconds.
    for (int m = 1; m < month && m <= 12; ++m) days += Date_DaysInMonth(year, m);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

void Date_Print(double d, const char* format, char* out, size_t size) {
    if (size == 0) return;
    std::tm tm{};
    if (!Date_TakeApart(d, g_DateUseLocal, &tm)) {
        std::strncpy(out, "invalid time", size - 1);
        out[size - 1] = 0;
        return;
    }
    // In the user's locale, the runner itself staying in "C".
    locale_t user = Base_UserLocale();
    size_t n = user ? strftime_l(out, size, format, &tm, user) : std::strftime(out, size, format, &tm);
    // A result that does not fit returns 0, so the text becomes empty.
    out[n < size ? n : size - 1] = 0;
}
