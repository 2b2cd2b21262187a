// Date-time values of the date built-ins: a real number of days since
// 30 December 1899 00:00, the time of day as the fraction, made from seconds
// since 1970 (UTC). Conversions to and from broken-down time go through the C
// library; times before 1970 are refused in both directions.
#pragma once

#include <cstdint>
#include <ctime>

// True: dates are made and taken apart in local time; false: in UTC.
extern bool g_DateUseLocal;

// (t + 0.5) / 86400 + 25569: the half second keeps the value inside its second.
double Date_FromSeconds(int64_t t);
// (d - 25569) * 86400, truncated towards zero.
int64_t Date_ToSeconds(double d);
// The broken-down time of a date, local or UTC; false before 1970 or beyond
// what the library can represent.
bool Date_TakeApart(double d, bool local, std::tm* out);
// Seconds since 1970 of a broken-down time (fields normalised: month 13 is
// January of the next year); false when the result is before 1970 or fails.
bool Date_Compose(std::tm* fields, bool local, int64_t* t);
// The current moment, broken down by the time-zone switch.
std::tm Date_CurrentTm();
double Date_Now();

bool Date_IsLeapYear(int64_t year);
int Date_DaysInMonth(int64_t year, int month);
// A date from 1970 on with month 1-12 and a day of that month.
bool Date_IsValidDate(int64_t day, int64_t month, int64_t year);
// Seconds from 1 January 00:00:00 of the year to the moment; 0 for a negative year.
int64_t Date_SecondsIntoYear(int64_t year, int month, int64_t day, int64_t hour, int64_t minute, int64_t second);
// The date printed with the user's locale's format ("%c", "%x" or "%X");
// "invalid time" when it cannot be taken apart. Writes at most size bytes.
void Date_Print(double d, const char* format, char* out, size_t size);
