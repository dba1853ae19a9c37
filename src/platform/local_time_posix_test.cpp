// The local-time conversion across America/New_York's changes of 2026, with the C library's
// zone rules: the hour that comes twice in November, read either way or as the rules decide,
// and the hour that never comes in March. The same rows are converted in date order and then
// backwards, so that nothing one conversion leaves behind can change what the next one gives.
#include "platform/local_time.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <time.h>

namespace {

struct transition_case {
    int month, day, hour, minute, second;
    int isdst;   // as asked: -1 lets the zone decide
    long long utc;  // the answer, or 0 where the C library's rules pick one of two readings
};

const transition_case CASES[] = {
    {3, 6, 12, 0, 0, -1, 1772816400},   // standard time, two days before
    {3, 8, 1, 59, 58, -1, 1772953198},  // the last standard second but one
    {3, 8, 2, 30, 0, 0, 1772955000},    // in the gap, read as standard: 03:30 daylight
    {3, 8, 2, 30, 0, 1, 1772951400},    // in the gap, read as daylight: 01:30 standard
    {3, 8, 2, 30, 0, -1, 0},
    {3, 8, 3, 0, 0, -1, 1772953200},    // the first daylight second
    {3, 10, 2, 30, 0, -1, 1773124200},  // daylight time, two days after
    {10, 30, 1, 30, 0, -1, 1793338200}, // daylight time, two days before
    {11, 1, 0, 59, 58, -1, 1793509198}, // before the hour that comes twice
    {11, 1, 1, 30, 0, 1, 1793511000},   // its daylight reading
    {11, 1, 1, 30, 0, 0, 1793514600},   // its standard reading
    {11, 1, 1, 30, 0, -1, 0},
    {11, 1, 1, 59, 58, -1, 0},
    {11, 1, 2, 0, 0, -1, 1793516400},   // standard time again
    {11, 3, 1, 30, 0, -1, 1793687400},  // standard time, two days after
};

dos_tm fields_of(const transition_case &c)
{
    dos_tm dt = {};
    dt.tm_year = 2026 - 1900;
    dt.tm_mon = static_cast<short>(c.month - 1);
    dt.tm_mday = static_cast<short>(c.day);
    dt.tm_hour = static_cast<short>(c.hour);
    dt.tm_min = static_cast<short>(c.minute);
    dt.tm_sec = static_cast<short>(c.second);
    dt.tm_isdst = static_cast<short>(c.isdst);
    return dt;
}

// The C library's own answer for the fields of `c`.
long long library_answer(const transition_case &c)
{
    struct tm tm = {};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = c.isdst;
    return static_cast<long long>(mktime(&tm));
}

void check(const transition_case &c)
{
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << " " << c.hour << ":" << c.minute << ":"
                                    << c.second << " isdst " << c.isdst);
    long long want = c.utc != 0 ? c.utc : library_answer(c);
    dos_tm dt = fields_of(c);
    time_t got = local_mktime(&dt);
    ASSERT_EQ(want, static_cast<long long>(got));
    // The fields come back as the local time of the answer.
    struct tm local;
    ASSERT_NE(nullptr, localtime_r(&got, &local));
    EXPECT_EQ(local.tm_year, dt.tm_year);
    EXPECT_EQ(local.tm_mon, dt.tm_mon);
    EXPECT_EQ(local.tm_mday, dt.tm_mday);
    EXPECT_EQ(local.tm_hour, dt.tm_hour);
    EXPECT_EQ(local.tm_min, dt.tm_min);
    EXPECT_EQ(local.tm_sec, dt.tm_sec);
    EXPECT_EQ(local.tm_wday, dt.tm_wday);
    EXPECT_EQ(local.tm_yday, dt.tm_yday);
    EXPECT_EQ(local.tm_isdst, dt.tm_isdst);
}

TEST(LocalTimePosixTest, NewYorkChangesGiveTheSameAnswersInEitherOrder)
{
    scoped_tz zone("America/New_York");
    for (const transition_case &c : CASES)
        check(c);
    for (size_t i = sizeof CASES / sizeof CASES[0]; i-- > 0;)
        check(CASES[i]);
}

}  // namespace
