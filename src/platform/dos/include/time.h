// The DOS runtime's calendar time: seconds since 1970 of the local time, and the broken-down time.
#ifndef ARTSIFT_DOS_TIME_H
#define ARTSIFT_DOS_TIME_H

typedef long time_t;

struct tm {
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

#endif
