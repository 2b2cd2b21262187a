// The date_* built-ins, registered by InitMiscFunctions; the conversions are
// in Files/Base/Date_Time. Creating and taking apart follow the time-zone
// switch; stepping always works in UTC.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Files/Base/Common.h"
#include "Files/Base/Date_Time.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

// Gives scripts dates as plain reals counted in days: the whole part is the day and the fraction
// the time of day. Most handlers read their arguments through Number, turn a date into a std::tm
// with Date_TakeApart, and read or change its fields; Date_Compose and Date_FromSeconds lead back
// to a real. The one piece of state is g_DateUseLocal, which date_set_timezone writes and the
// creating and taking-apart handlers read on each call. Families that differ only in a field, a
// divisor or a scale are templates, so the table at the end decides which variant a script name
// gets.
void InitDateFunctions();

namespace {

using fnarg::Number;

// The value is 1073741824, half the range of int, so later offsets such as year - 1900 or month -
// 1 cannot overflow.
constexpr int32_t FIELD_LIMIT = 1 << 30;  // keeps field arithmetic inside int

void SetReal(Value* result, double d) { Value_SetReal(result, d); }

// Clamps instead of wrapping: 3000000000 becomes 1073741824. The parameter is 64 bits wide so that
// a caller can form a sum first and have it cut back afterwards.
int Field(int64_t v) {
    if (v > FIELD_LIMIT) return FIELD_LIMIT;
    if (v < -FIELD_LIMIT) return -FIELD_LIMIT;
    return static_cast<int>(v);
}
// For 2.7 this gives 3 where Truncated gives 2. Which of the two a handler uses is visible to
// scripts, so they are not interchangeable.
int Rounded(const Value* args, int i) { return Field(Common_RoundToInt32(Number(args, i))); }
int Truncated(const Value* args, int i) { return Field(Common_TruncToInt32(Number(args, i))); }

// ---- current date ----

void F_DateCurrent(Value* result, CInstance*, CInstance*, int, Value*) { SetReal(result, Date_Now()); }

// ---- creating ----

void Create(Value* result, int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, but days from 1. 15 March 2024 is stored
    // as 124, 2 and 15.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    int64_t t = 0;
    // When the conversion is refused the error is raised and result is left unwritten, so no
    // made-up date reaches the script.
    if (!Date_Compose(&tm, g_DateUseLocal, &t)) {
        Error_Raise("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetReal(result, Date_FromSeconds(t));
}

// Only the year is rounded; the other five are truncated, so month 2.9 is February while year
// 2023.6 is 2024. Years below 1900 are lifted to 1900, which keeps tm_year from going negative;
// Date_Compose still decides whether the date is accepted.
void F_DateCreateDatetime(Value* result, CInstance*, CInstance*, int, Value* args) {
    int year = Rounded(args, 0);
    if (year < 1900) year = 1900;
    Create(result, year, Truncated(args, 1), Truncated(args, 2), Truncated(args, 3), Truncated(args, 4),
           Truncated(args, 5));
}

// Rounds all three arguments and has no lower bound on the year, unlike date_create_datetime. The
// result is midnight of that day under the current time-zone switch.
void F_DateCreateDate(Value* result, CInstance*, CInstance*, int, Value* args) {
    Create(result, Rounded(args, 0), Rounded(args, 1), Rounded(args, 2), 0, 0, 0);
}

// A time of day alone is the bare fraction of a day (the zero date), so that
// it never meets the refusal of dates before 1970.
void F_DateCreateTime(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The sum is formed in doubles because a clamped hour count times 3600 can reach about 3.9e12,
    // far beyond int.
    const double seconds = static_cast<double>(Rounded(args, 0)) * 3600 + static_cast<double>(Rounded(args, 1)) * 60 +
                           static_cast<double>(Rounded(args, 2));
    // The half second puts the value in the middle of its second, so a tiny rounding error in the
    // fraction cannot push it into the neighbouring one. 6:00:00 gives 21600.5 / 86400, about
    // 0.2500058.
    SetReal(result, (seconds + 0.5) / 86400.0);
}

// ---- validating ----

// Each argument a real holding a whole number (within what the checks need).
bool WholeArguments(int argc, const Value* args, int count, int64_t* out) {
    // The count is compared before any argument is read, so the loop cannot run past the end of
    // args. A wrong count makes the date invalid rather than raising an error.
    if (argc != count) return false;
    for (int i = 0; i < count; ++i) {
        if (args[i].Kind() != VALUE_REAL) return false;
        const double d = args[i].real;
        // The comparison is written negated so that NaN fails too. The limit of 4e18 lies below
        // the largest int64_t, about 9.2e18, which keeps the cast below defined; a value such as
        // 12.5 fails the floor test.
        if (!(std::fabs(d) < 4e18) || d != std::floor(d)) return false;
        out[i] = static_cast<int64_t>(d);
    }
    return true;
}
// Expects hour, minute and second in f[0] to f[2]. The bounds are inclusive, so 23:59:59 passes
// and a second of 60 does not.
bool ValidTime(const int64_t* f) { return f[0] >= 0 && f[0] <= 23 && f[1] >= 0 && f[1] <= 59 && f[2] >= 0 && f[2] <= 59; }

void F_DateValidDatetime(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int64_t f[6];
    // The && order matters: f is filled only when WholeArguments succeeds, and is not read
    // otherwise. Scripts pass year, month, day, while Date_IsValidDate takes day first, hence the
    // reversed indexes; f + 3 is where the time begins.
    SetReal(result, WholeArguments(argc, args, 6, f) && Date_IsValidDate(f[2], f[1], f[0]) && ValidTime(f + 3));
}
void F_DateValidDate(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int64_t f[3];
    SetReal(result, WholeArguments(argc, args, 3, f) && Date_IsValidDate(f[2], f[1], f[0]));
}
void F_DateValidTime(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    int64_t f[3];
    SetReal(result, WholeArguments(argc, args, 3, f) && ValidTime(f));
}

// ---- stepping, in UTC ----

enum StepField { STEP_YEAR, STEP_MONTH, STEP_WEEK, STEP_DAY, STEP_HOUR, STEP_MINUTE, STEP_SECOND };

// Adds a signed amount to one field and composes the date again. The -1 stored first is what the
// script gets if either conversion fails.
template <StepField field>
void F_DateInc(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, -1.0);
    std::tm tm{};
    // The false selects UTC whatever the switch says, and the Date_Compose call below must pass
    // the same value, or the result would shift by the zone offset.
    if (!Date_TakeApart(Number(args, 0), false, &tm)) return;
    // Days are truncated and the other units rounded: 1.7 days steps by 1, 1.7 hours by 2.
    int64_t amount = field == STEP_DAY ? Common_TruncToInt32(Number(args, 1)) : Common_RoundToInt32(Number(args, 1));
    // Weeks become days, so 2 adds 14 to tm_mday. The 64-bit amount leaves room for the
    // multiplication.
    if (field == STEP_WEEK) amount *= 7;
    auto add = [amount](int& f) { f = Field(static_cast<int64_t>(f) + amount); };
    // A field may leave its calendar range here, such as tm_mon 11 + 2 = 13. Carrying the excess
    // into the next larger unit is left to Date_Compose.
    switch (field) {
        case STEP_YEAR: add(tm.tm_year); break;
        case STEP_MONTH: add(tm.tm_mon); break;
        case STEP_WEEK:
        case STEP_DAY: add(tm.tm_mday); break;
        case STEP_HOUR: add(tm.tm_hour); break;
        case STEP_MINUTE: add(tm.tm_min); break;
        case STEP_SECOND: add(tm.tm_sec); break;
    }
    int64_t t = 0;
    // Writing only the number is enough because SetReal has already made result a real.
    if (Date_Compose(&tm, false, &t)) result->real = Date_FromSeconds(t);
}

// ---- taking apart ----

enum GetField { GET_YEAR, GET_MONTH, GET_WEEK, GET_DAY, GET_HOUR, GET_MINUTE, GET_SECOND, GET_WEEKDAY };

// Answers -1 for a date that cannot be taken apart, which no field of a valid date from 1970 on
// can equal.
template <GetField field>
void F_DateGet(Value* result, CInstance*, CInstance*, int, Value* args) {
    std::tm tm{};
    if (!Date_TakeApart(Number(args, 0), g_DateUseLocal, &tm)) {
        SetReal(result, -1.0);
        return;
    }
    // The entries must stay in the order of GetField, since field is the index. Weeks count from 0
    // in blocks of seven days from 1 January: tm_yday 45 gives week 6. Weekdays count from 0 for
    // Sunday.
    const int values[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_yday / 7, tm.tm_mday,
                          tm.tm_hour,        tm.tm_min,     tm.tm_sec,      tm.tm_wday};
    SetReal(result, values[field]);
}

// Day, hour, minute or second of the year (divisor 86400, 3600, 60, 1).
template <int divisor>
void F_DateOfYear(Value* result, CInstance*, CInstance*, int, Value* args) {
    std::tm tm{};
    if (!Date_TakeApart(Number(args, 0), g_DateUseLocal, &tm)) {
        // A failed conversion gives 0 here, not the -1 of the F_DateGet family.
        SetReal(result, 0.0);
        return;
    }
    // The day count starts from 1, the others from 0.
    const int64_t day = tm.tm_mday + (divisor == 86400 ? 1 : 0);
    // For 1 February 06:00 the day variant passes day 2, so 32 whole days and 6 hours come back
    // and the division gives 32. The hour variant passes day 1 and gives 31 * 24 + 6 = 750.
    const int64_t s = Date_SecondsIntoYear(tm.tm_year + 1900LL, tm.tm_mon + 1, day, tm.tm_hour, tm.tm_min, tm.tm_sec);
    SetReal(result, static_cast<double>(s / divisor));
}

void F_DateDaysInMonth(Value* result, CInstance*, CInstance*, int, Value* args) {
    std::tm tm{};
    const bool ok = Date_TakeApart(Number(args, 0), g_DateUseLocal, &tm);
    // A date that cannot be taken apart has 0 days in its month, whereas date_days_in_year falls
    // back to 365.
    SetReal(result, ok ? Date_DaysInMonth(tm.tm_year + 1900LL, tm.tm_mon + 1) : 0);
}
void F_DateDaysInYear(Value* result, CInstance*, CInstance*, int, Value* args) {
    std::tm tm{};
    const bool ok = Date_TakeApart(Number(args, 0), g_DateUseLocal, &tm);
    // The && binds before the ?:, so a failed conversion never reaches the leap-year test and
    // counts as an ordinary year.
    SetReal(result, ok && Date_IsLeapYear(tm.tm_year + 1900LL) ? 366 : 365);
}
void F_DateLeapYear(Value* result, CInstance*, CInstance*, int, Value* args) {
    std::tm tm{};
    const bool ok = Date_TakeApart(Number(args, 0), g_DateUseLocal, &tm);
    SetReal(result, ok && Date_IsLeapYear(tm.tm_year + 1900LL) ? 1 : 0);
}
void F_DateIsToday(Value* result, CInstance*, CInstance*, int, Value* args) {
    std::tm tm{};
    const bool ok = Date_TakeApart(Number(args, 0), g_DateUseLocal, &tm);
    const std::tm now = Date_CurrentTm();
    // Calendar days are compared, not distances in time: a moment late yesterday is not today even
    // if it was only minutes ago.
    SetReal(result,
            ok && tm.tm_year == now.tm_year && tm.tm_mon == now.tm_mon && tm.tm_yday == now.tm_yday ? 1 : 0);
}

void F_DateDateOf(Value* result, CInstance*, CInstance*, int, Value* args) {
    // Drops the time of day: 45000.75 gives 45000.
    SetReal(result, Common_TruncToInt32(Number(args, 0)));
}
void F_DateTimeOf(Value* result, CInstance*, CInstance*, int, Value* args) {
    const double d = Number(args, 0);
    // The fraction keeps the sign of the date, so 45000.75 gives 0.75 and -1.25 gives -0.25.
    SetReal(result, d - std::trunc(d));
}

// ---- spans and comparisons ----

template <int scaleIndex>
void F_DateSpan(Value* result, CInstance*, CInstance*, int, Value* args) {
    // Units per day, in the order year, month, week, day, hour, minute, second; the F_DateSpan<0>
    // to <6> rows index it. The first two are 1 / 365.25 and 12 / 365.25, so years and months are
    // averages rather than calendar counts.
    static constexpr double SCALES[] = {0.0027378507871321013, 0.03285420944558522, 1.0 / 7, 1, 24, 1440, 86400};
    const double a = scaleIndex == 3 ? Code_GetArgReal(args, 0) : Number(args, 0);
    const double b = scaleIndex == 3 ? Code_GetArgReal(args, 1) : Number(args, 1);
    // The absolute difference makes argument order irrelevant, and fractions are kept: dates 1.5
    // days apart are 36 hours apart.
    SetReal(result, std::fabs(a - b) * SCALES[scaleIndex]);
}

// Gives 0 for exactly equal values, 1 when a is later and -1 otherwise.
double Compare(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }
void F_DateCompareDatetime(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetReal(result, Compare(Number(args, 0), Number(args, 1)));
}
void F_DateCompareDate(Value* result, CInstance*, CInstance*, int, Value* args) {
    // Dropping the fractions makes 100.2 and 100.9 the same day, so the answer is 0.
    SetReal(result, Compare(Common_TruncToInt32(Number(args, 0)), Common_TruncToInt32(Number(args, 1))));
}
void F_DateCompareTime(Value* result, CInstance*, CInstance*, int, Value* args) {
    const double a = Number(args, 0), b = Number(args, 1);
    // Only the fractions count: 100.25 and 200.25 compare as equal times.
    SetReal(result, Compare(a - std::trunc(a), b - std::trunc(b)));
}

// ---- printing ----

template <char kind>
void F_DateString(Value* result, CInstance*, CInstance*, int, Value* args) {
    // Builds the format at compile time from the template argument; the 0 ends the string. The
    // table uses 'c' for date and time, 'x' for the date and 'X' for the time.
    static constexpr char FORMAT[] = {'%', kind, 0};
    char text[1024];
    Date_Print(Number(args, 0), FORMAT, text, sizeof text);
    Value_SetString(result, text);
}

// ---- the switch ----

void F_DateSetTimezone(Value*, CInstance*, CInstance*, int, Value* args) {
    // Zero after rounding selects local time and everything else UTC, so 0.4 means local and 5
    // means UTC. Dates already held by scripts are not converted; only later conversions change.
    g_DateUseLocal = Common_RoundToInt32(Number(args, 0)) == 0;
}
// Answers just 0 or 1, so a zone set as 5 reads back as 1.
void F_DateGetTimezone(Value* result, CInstance*, CInstance*, int, Value*) { SetReal(result, g_DateUseLocal ? 0 : 1); }

}  // namespace

void InitDateFunctions() {
    // The three date_valid rows name their handler directly so that a wrong argument count reaches
    // WholeArguments and is answered with 0.
    Function_Register({
        Function_Row<F_DateCurrent, 0>("date_current_datetime"),
        Function_Row<F_DateCurrent, 0>("date_current_date"),
        Function_Row<F_DateCurrent, 0>("date_current_time"),
        Function_Row<F_DateCreateDatetime, 6>("date_create_datetime"),
        Function_Row<F_DateCreateDate, 3>("date_create_date"),
        Function_Row<F_DateCreateTime, 3>("date_create_time"),
        {"date_valid_datetime", F_DateValidDatetime, 6},  // checks its own count
        {"date_valid_date", F_DateValidDate, 3},  // checks its own count
        {"date_valid_time", F_DateValidTime, 3},  // checks its own count
        Function_Row<F_DateInc<STEP_YEAR>, 2>("date_inc_year"),
        Function_Row<F_DateInc<STEP_MONTH>, 2>("date_inc_month"),
        Function_Row<F_DateInc<STEP_WEEK>, 2>("date_inc_week"),
        Function_Row<F_DateInc<STEP_DAY>, 2>("date_inc_day"),
        Function_Row<F_DateInc<STEP_HOUR>, 2>("date_inc_hour"),
        Function_Row<F_DateInc<STEP_MINUTE>, 2>("date_inc_minute"),
        Function_Row<F_DateInc<STEP_SECOND>, 2>("date_inc_second"),
        Function_Row<F_DateGet<GET_YEAR>, 1>("date_get_year"),
        Function_Row<F_DateGet<GET_MONTH>, 1>("date_get_month"),
        Function_Row<F_DateGet<GET_WEEK>, 1>("date_get_week"),
        Function_Row<F_DateGet<GET_DAY>, 1>("date_get_day"),
        Function_Row<F_DateGet<GET_HOUR>, 1>("date_get_hour"),
        Function_Row<F_DateGet<GET_MINUTE>, 1>("date_get_minute"),
        Function_Row<F_DateGet<GET_SECOND>, 1>("date_get_second"),
        Function_Row<F_DateGet<GET_WEEKDAY>, 1>("date_get_weekday"),
        Function_Row<F_DateOfYear<86400>, 1>("date_get_day_of_year"),
        Function_Row<F_DateOfYear<3600>, 1>("date_get_hour_of_year"),
        Function_Row<F_DateOfYear<60>, 1>("date_get_minute_of_year"),
        Function_Row<F_DateOfYear<1>, 1>("date_get_second_of_year"),
        Function_Row<F_DateSpan<0>, 2>("date_year_span"),
        Function_Row<F_DateSpan<1>, 2>("date_month_span"),
        Function_Row<F_DateSpan<2>, 2>("date_week_span"),
        Function_Row<F_DateSpan<3>, 2>("date_day_span"),
        Function_Row<F_DateSpan<4>, 2>("date_hour_span"),
        Function_Row<F_DateSpan<5>, 2>("date_minute_span"),
        Function_Row<F_DateSpan<6>, 2>("date_second_span"),
        Function_Row<F_DateCompareDatetime, 2>("date_compare_datetime"),
        Function_Row<F_DateCompareDate, 2>("date_compare_date"),
        Function_Row<F_DateCompareTime, 2>("date_compare_time"),
        Function_Row<F_DateDateOf, 1>("date_date_of"),
        Function_Row<F_DateTimeOf, 1>("date_time_of"),
        Function_Row<F_DateString<'c'>, 1>("date_datetime_string"),
        Function_Row<F_DateString<'x'>, 1>("date_date_string"),
        Function_Row<F_DateString<'X'>, 1>("date_time_string"),
        Function_Row<F_DateDaysInMonth, 1>("date_days_in_month"),
        Function_Row<F_DateDaysInYear, 1>("date_days_in_year"),
        Function_Row<F_DateLeapYear, 1>("date_leap_year"),
        Function_Row<F_DateIsToday, 1>("date_is_today"),
        Function_Row<F_DateSetTimezone, 1>("date_set_timezone"),
        Function_Row<F_DateGetTimezone, 0>("date_get_timezone"),
    });
}
