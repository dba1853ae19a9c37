// The local-time conversion gives what mktime gives, whichever way it gets there, across zones
// with and without daylight saving and around their transitions.
#include "platform/local_time.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

namespace {

struct zone_case {
    const char *tz;
    int year, month, day;  // a day to walk through, hour by hour and three days either side
};

// mktime's answer for the same fields, the reference.
time_t reference(const dos_tm &dt, struct tm *out)
{
    struct tm tm = {};
    tm.tm_sec = dt.tm_sec;
    tm.tm_min = dt.tm_min;
    tm.tm_hour = dt.tm_hour;
    tm.tm_mday = dt.tm_mday;
    tm.tm_mon = dt.tm_mon;
    tm.tm_year = dt.tm_year;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    *out = tm;
    return t;
}

TEST(LocalTimeTest, AgreesWithMktimeAroundTransitions)
{
    const zone_case cases[] = {
        {"UTC", 2026, 12, 22},
        {"Europe/Berlin", 2026, 3, 29},     // spring forward at 02:00
        {"Europe/Berlin", 2026, 10, 25},    // fall back at 03:00
        {"America/New_York", 2026, 3, 8},
        {"America/New_York", 2026, 11, 1},
        {"Australia/Lord_Howe", 2026, 4, 5},  // half-hour change
        {"Asia/Kolkata", 1993, 4, 5},
    };
    for (const zone_case &c : cases) {
        scoped_tz zone(c.tz);
        for (int day = c.day - 3; day <= c.day + 3; ++day)
            for (int hour = 0; hour < 24; ++hour)
                for (int minute : {0, 15, 30, 59}) {
                    dos_tm dt = {};
                    dt.tm_year = static_cast<short>(c.year - 1900);
                    dt.tm_mon = static_cast<short>(c.month - 1);
                    dt.tm_mday = static_cast<short>(day);
                    dt.tm_hour = static_cast<short>(hour);
                    dt.tm_min = static_cast<short>(minute);
                    dt.tm_sec = 58;
                    dt.tm_isdst = -1;
                    struct tm want;
                    time_t expected = reference(dt, &want);
                    time_t got = local_mktime(&dt);
                    ASSERT_EQ(expected, got) << c.tz << " " << day << " " << hour << ":" << minute;
                    EXPECT_EQ(want.tm_hour, dt.tm_hour);
                    EXPECT_EQ(want.tm_wday, dt.tm_wday);
                    EXPECT_EQ(want.tm_yday, dt.tm_yday);
                    EXPECT_EQ(want.tm_isdst, dt.tm_isdst);
                }
    }
}

TEST(LocalTimeTest, FieldsOutOfRangeAreNormalized)
{
    // A DOS date word with month 0 and day 0 unpacks to month -1 and day 0.
    scoped_tz zone("UTC");
    dos_tm dt = {};
    dt.tm_year = 80;
    dt.tm_mon = -1;
    dt.tm_mday = 0;
    dt.tm_hour = 31;
    dt.tm_min = 63;
    dt.tm_sec = 62;
    dt.tm_isdst = -1;
    struct tm want;
    time_t expected = reference(dt, &want);
    EXPECT_EQ(expected, local_mktime(&dt));
    EXPECT_EQ(want.tm_year, dt.tm_year);
    EXPECT_EQ(want.tm_mon, dt.tm_mon);
    EXPECT_EQ(want.tm_mday, dt.tm_mday);
    EXPECT_EQ(want.tm_hour, dt.tm_hour);
    EXPECT_EQ(want.tm_min, dt.tm_min);
    EXPECT_EQ(want.tm_sec, dt.tm_sec);
}

}  // namespace
