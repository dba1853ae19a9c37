// Conversions between the nine 16-bit fields of a DOS broken-down time, the host's struct tm,
// the packed DOS time and date words and day counts, for the hosts' bodies of the local-time
// conversion.
#ifndef ARTSIFT_PLATFORM_LOCAL_TIME_PARTS_H
#define ARTSIFT_PLATFORM_LOCAL_TIME_PARTS_H

#include "platform/local_time.h"

#include <time.h>

// Fills the host's broken-down time from `dt` (day of week and day of year left 0).
void host_tm_from_dos(const dos_tm *dt, struct tm *tm);

// Rewrites `dt` with every field of the host's broken-down time `tm`.
void dos_from_host_tm(const struct tm *tm, dos_tm *dt);

// Returns the days from 1970-01-01 to the civil date (month 1 to 12) of the proleptic Gregorian
// calendar; negative before it.
long days_from_civil(long year, long month, long day);

// Packs the local time `tm` into DOS time and date words; a null `tm` or one before 1980 gives
// 1980-01-01 00:00:00, one after 2107 the last representable time.
void pack_host_tm(const struct tm *tm, unsigned short *time_word, unsigned short *date_word);

#endif
