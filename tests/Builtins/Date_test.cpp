// Date and time built-ins, under two time zones (TZ set by the test).
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "BuiltinTestUtil.h"
#include "Files/Base/Date_Time.h"

using namespace builtins;

namespace {

// Runs each test under the zone given, with the local switch set at the start.
class BuiltinsDate : public BuiltinTest, public testing::WithParamInterface<const char*> {
protected:
    // The zone is process-wide state, so the old TZ is copied into a string before setenv, which
    // may invalidate the pointer from getenv. tzset makes the C library take up the new value.
    void SetUp() override {
        BuiltinTest::SetUp();
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz) savedTz_ = tz;
        setenv("TZ", GetParam(), 1);
        tzset();
        g_DateUseLocal = true;
    }
    void TearDown() override {
        // An unset TZ is restored as unset, because an empty one is a different setting.
        if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        g_DateUseLocal = true;
        BuiltinTest::TearDown();
    }
    // Hours east of UTC in June 2015 and January 2015.
    int SummerOffset() const { return std::string(GetParam()) == "UTC" ? 0 : 2; }
    int WinterOffset() const { return std::string(GetParam()) == "UTC" ? 0 : 1; }
    // Builds a date from UTC fields. It leaves the switch on local whatever it was before, so a
    // test that wants UTC must set it again afterwards.
    double Utc(double y, double mo, double d, double h = 0, double mi = 0, double s = 0) {
        Call("date_set_timezone", {1.0});
        double date = Real("date_create_datetime", {y, mo, d, h, mi, s});
        Call("date_set_timezone", {0.0});
        return date;
    }

    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_P(BuiltinsDate, LocalAndUtcSwitch) {
    EXPECT_EQ(Real("date_get_timezone", {}), 0);
    // 1433160000 is noon UTC on 1 June 2015. In Berlin the same fields mean two hours earlier,
    // 7200 seconds less.
    const double local = Real("date_create_datetime", {2015.0, 6.0, 1.0, 12.0, 0.0, 0.0});
    EXPECT_EQ(Real("date_get_hour", {local}), 12);
    // The value is UTC-based: local noon is 10:00 UTC in Berlin's summer.
    EXPECT_EQ(local, Date_FromSeconds(1433160000 - 3600 * SummerOffset()));
    Call("date_set_timezone", {1.0});
    EXPECT_EQ(Real("date_get_timezone", {}), 1);
    // The switch changes how a date is read, not the date: the same value shows hour 12 locally
    // and 10 in UTC for Berlin.
    EXPECT_EQ(Real("date_get_hour", {local}), 12 - SummerOffset());
    Call("date_set_timezone", {0.4});  // rounds to 0: local again
    EXPECT_EQ(Real("date_get_timezone", {}), 0);

    // The current hour follows the switch the same way.
    const double now = Real("date_current_datetime", {});
    std::time_t t = std::time(nullptr);
    std::tm lt{}, ut{};
    localtime_r(&t, &lt);
    gmtime_r(&t, &ut);
    const double hour = Real("date_get_hour", {now});
    EXPECT_TRUE(hour == lt.tm_hour || hour == (lt.tm_hour + 1) % 24);
    EXPECT_EQ(Real("date_is_today", {now}), 1);
    Call("date_set_timezone", {1.0});
    const double utcHour = Real("date_get_hour", {now});
    EXPECT_TRUE(utcHour == ut.tm_hour || utcHour == (ut.tm_hour + 1) % 24);
    EXPECT_EQ(Date_CurrentTm().tm_hour, utcHour == ut.tm_hour ? ut.tm_hour : Date_CurrentTm().tm_hour);
}

TEST_P(BuiltinsDate, SteppingWorksInUtc) {
    Call("date_set_timezone", {1.0});
    const double jan31 = Real("date_create_datetime", {2015.0, 1.0, 31.0, 0.0, 0.0, 0.0});
    // One month after 31 January is 31 February, which carries over into March: 2015 has 28 days
    // in February, leaving 3 March.
    const double stepped = Real("date_inc_month", {jan31, 1.0});
    EXPECT_EQ(Real("date_get_month", {stepped}), 3);
    EXPECT_EQ(Real("date_get_day", {stepped}), 3);
    EXPECT_EQ(Real("date_get_year", {stepped}), 2015);
    EXPECT_EQ(Real("date_get_day", {Real("date_inc_day", {jan31, 1.9})}), 1);  // truncated: 1 day
    // Seven days after 31 January is 7 February.
    EXPECT_EQ(Real("date_get_day", {Real("date_inc_week", {jan31, 1.0})}), 7);
    // 25 hours carry into the next day and leave hour 1.
    EXPECT_EQ(Real("date_get_hour", {Real("date_inc_hour", {jan31, 25.0})}), 1);
    // Years are rounded where days are cut: 2.5 becomes 2, giving 2017.
    EXPECT_EQ(Real("date_get_year", {Real("date_inc_year", {jan31, 2.5})}), 2017);  // halves to even
    EXPECT_EQ(Real("date_get_minute", {Real("date_inc_minute", {jan31, 61.0})}), 1);
    EXPECT_EQ(Real("date_get_second", {Real("date_inc_second", {jan31, 59.0})}), 59);
    EXPECT_EQ(Real("date_inc_day", {0.0, 1.0}), -1);  // 1899 cannot be taken apart
    // Local mode steps in UTC too: adding a day to local midnight keeps the UTC hour.
    Call("date_set_timezone", {0.0});
    // Berlin's clocks go forward on 29 March 2015, so two calendar days from here last 47 hours.
    // Stepping adds 48, which keeps the UTC hour at 23 but would shift the local one.
    const double local = Real("date_create_datetime", {2015.0, 3.0, 28.0, 0.0, 0.0, 0.0});
    Call("date_set_timezone", {1.0});
    // Both hours are read with the switch on UTC; read locally they would differ in Berlin.
    EXPECT_EQ(Real("date_get_hour", {Real("date_inc_day", {local, 2.0})}), Real("date_get_hour", {local}));
}

TEST_P(BuiltinsDate, ValidationTable) {
    // The leap rows cover the whole rule: 2016 divides by 4, 2100 by 100 and is no leap year, 2000
    // by 400 and is one. A fractional day, a text, a missing argument and a year too large for an
    // integer all count as invalid.
    struct {
        const char* name;
        std::initializer_list<Arg> args;
        double expected;
    } cases[] = {
        {"date_valid_date", {1969.0, 12.0, 31.0}, 0},
        {"date_valid_date", {2016.0, 2.0, 29.0}, 1},
        {"date_valid_date", {2015.0, 2.0, 29.0}, 0},
        {"date_valid_date", {2000.0, 2.0, 29.0}, 1},
        {"date_valid_date", {2100.0, 2.0, 29.0}, 0},
        {"date_valid_date", {2015.0, 1.0, 1.5}, 0},
        {"date_valid_date", {2015.0, 13.0, 1.0}, 0},
        {"date_valid_date", {2015.0, 4.0, 31.0}, 0},
        {"date_valid_date", {2015.0, 1.0, "1"}, 0},
        {"date_valid_date", {2015.0, 1.0}, 0},
        {"date_valid_time", {24.0, 0.0, 0.0}, 0},
        {"date_valid_time", {23.0, 59.0, 59.0}, 1},
        {"date_valid_time", {-1.0, 0.0, 0.0}, 0},
        {"date_valid_datetime", {2015.0, 1.0, 1.0, 23.0, 59.0, 59.0}, 1},
        {"date_valid_datetime", {2015.0, 1.0, 1.0, 23.0, 60.0, 0.0}, 0},
        {"date_valid_datetime", {1e300, 1.0, 1.0, 0.0, 0.0, 0.0}, 0},
    };
    // Real also checks the result's kind, so an invalid date must answer a real 0 and not leave
    // the result undefined.
    for (auto& c : cases) EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
}

TEST_P(BuiltinsDate, FieldsOfTheYear) {
    Call("date_set_timezone", {1.0});
    // Five hours into the year make 300 minutes or 18000 seconds. Days of the year count from 1,
    // while hours, minutes and seconds count from 0.
    const double jan1 = Real("date_create_datetime", {2016.0, 1.0, 1.0, 5.0, 0.0, 0.0});
    EXPECT_EQ(Real("date_get_day_of_year", {jan1}), 1);
    EXPECT_EQ(Real("date_get_hour_of_year", {jan1}), 5);
    EXPECT_EQ(Real("date_get_minute_of_year", {jan1}), 300);
    EXPECT_EQ(Real("date_get_second_of_year", {jan1}), 18000);
    // Weeks are whole sevens since 1 January, counted from 0, so 8 January is the first day of
    // week 1.
    EXPECT_EQ(Real("date_get_week", {Real("date_create_date", {2016.0, 1.0, 8.0})}), 1);
    EXPECT_EQ(Real("date_get_week", {jan1}), 0);
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(Real("date_get_weekday", {jan1}), 5);  // a Friday
    EXPECT_EQ(Real("date_get_day_of_year", {Real("date_create_date", {2016.0, 12.0, 31.0})}), 366);
    EXPECT_EQ(Real("date_days_in_month", {Real("date_create_date", {2016.0, 2.0, 3.0})}), 29);
    EXPECT_EQ(Real("date_days_in_year", {jan1}), 366);
    EXPECT_EQ(Real("date_leap_year", {jan1}), 1);
    // Month 13 is January of the next year.
    EXPECT_EQ(Real("date_get_year", {Real("date_create_date", {2015.0, 13.0, 1.0})}), 2016);
    // Dates that cannot be taken apart.
    EXPECT_EQ(Real("date_get_year", {0.0}), -1);
    // The fallback differs by built-in: the year gives -1, the day of the year and the month's
    // length 0, and the year's length that of a common year, 365.
    EXPECT_EQ(Real("date_get_day_of_year", {0.0}), 0);
    EXPECT_EQ(Real("date_days_in_month", {0.0}), 0);
    EXPECT_EQ(Real("date_days_in_year", {0.0}), 365);
    EXPECT_EQ(Real("date_leap_year", {0.0}), 0);
    EXPECT_EQ(Real("date_is_today", {0.0}), 0);
    EXPECT_EQ(Text("date_datetime_string", {0.0}), "invalid time");
    // A huge number and NaN must take the same fallback, since neither converts to a valid time.
    EXPECT_EQ(Real("date_get_year", {1e300}), -1);
    EXPECT_EQ(Real("date_get_year", {NAN}), -1);
    // Within seconds of 1970 the date is taken apart like any other.
    EXPECT_EQ(Real("date_get_year", {Date_FromSeconds(0)}), 1970);
    EXPECT_EQ(Real("date_get_second", {Date_FromSeconds(3)}), 3);
}

TEST_P(BuiltinsDate, SpansAndComparisons) {
    // Dates are counted in days, so 365.25 is one mean year and 0.5 is 12 hours.
    const double a = Utc(2015, 1, 1), b = a + 365.25;
    EXPECT_DOUBLE_EQ(Real("date_year_span", {a, b}), 1);
    // The later date comes first here, and the span is still positive.
    EXPECT_DOUBLE_EQ(Real("date_month_span", {b, a}), 12);
    EXPECT_EQ(Real("date_day_span", {a, a + 2}), 2);
    EXPECT_EQ(Real("date_hour_span", {a, a + 0.5}), 12);
    EXPECT_EQ(Real("date_minute_span", {a, a + 1}), 1440);
    EXPECT_EQ(Real("date_second_span", {a, a + 1}), 86400);
    EXPECT_EQ(Real("date_week_span", {a, a + 14}), 2);
    EXPECT_EQ(Real("date_compare_datetime", {a, a}), 0);
    EXPECT_EQ(Real("date_compare_datetime", {b, a}), 1);
    EXPECT_EQ(Real("date_compare_datetime", {a, b}), -1);
    // Only the day counts, so 0.1 and 0.9 of the same day compare equal.
    EXPECT_EQ(Real("date_compare_date", {a + 0.1, a + 0.9}), 0);
    // Only the fraction counts: 0.1 against the 0.25 in b.
    EXPECT_EQ(Real("date_compare_time", {a + 0.1, b}), -1);
    EXPECT_EQ(Real("date_date_of", {a + 0.75}), std::trunc(a));
    EXPECT_DOUBLE_EQ(Real("date_time_of", {1.25}), 0.25);
    // A time alone is a bare fraction of a day.
    EXPECT_NEAR(Real("date_create_time", {12.0, 0.0, 0.0}), 0.5, 1e-5);
    // None of the calls above may raise an error, including the one with swapped dates.
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_P(BuiltinsDate, PrintsWithTheLocaleFormats) {
    const char* saved = std::getenv("LC_ALL");
    // Copied because the setenv below may invalidate the pointer; after that `saved` only tells
    // whether the variable was set.
    std::string keep = saved ? saved : "";
    // The C locale fixes the expected texts, which would otherwise depend on the machine running
    // the test.
    setenv("LC_ALL", "C", 1);
    Call("date_set_timezone", {1.0});
    const double d = Real("date_create_datetime", {2015.0, 6.0, 1.0, 12.0, 34.0, 56.0});
    EXPECT_EQ(Text("date_datetime_string", {d}), "Mon Jun  1 12:34:56 2015");
    EXPECT_EQ(Text("date_date_string", {d}), "06/01/15");
    EXPECT_EQ(Text("date_time_string", {d}), "12:34:56");
    // The checks above are EXPECTs, which do not return on failure, so this restore is still
    // reached.
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST_P(BuiltinsDate, DatesBefore1970EndTheGame) {
    Call("date_create_datetime", {1960.0, 1.0, 1.0, 0.0, 0.0, 0.0});
    // The date call itself raises this; the flag below confirms that the error was also shown.
    EXPECT_EQ(LastRaised(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    EXPECT_TRUE(g_ErrorShown);
    // Clears the shown flag, or the next check would pass on the error of the first call.
    ResetErrors();
    Call("date_create_date", {1969.0, 12.0, 31.0});
    EXPECT_TRUE(g_ErrorShown);
    ResetErrors();
    // Fields far out of range fail in the library instead of overflowing.
    Call("date_set_timezone", {1.0});
    // No result is checked here: the calls only have to come back. A month of 1e12 does not fit a
    // 32-bit integer, while a year of 2e9 does but lies far outside what a date can express.
    Call("date_create_datetime", {2015.0, 1e12, 1.0, 0.0, 0.0, 0.0});
    Call("date_create_date", {2e9, 1.0, 1.0});
    ResetErrors();
}

// UTC has a constant offset and Berlin changes between one and two hours, so a mix-up of local and
// UTC time that passes in the first zone shows in the second.
INSTANTIATE_TEST_SUITE_P(Zones, BuiltinsDate, testing::Values("UTC", "Europe/Berlin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Test names allow only letters, digits and underscores, so the slash
                             // in "Europe/Berlin" rules out using the parameter itself.
                             return std::string(info.param) == "UTC" ? std::string("UTC") : std::string("Berlin");
                         });

}  // namespace
