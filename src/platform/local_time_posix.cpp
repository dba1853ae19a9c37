// Local time on a POSIX host, through the C library's zone rules (local_mktime is in
// local_time_libc.cpp).
#include "platform/local_time_parts.h"

#include <time.h>

void pack_dos_time(time_t t, unsigned short *time_word, unsigned short *date_word)
{
    struct tm tm;
    pack_host_tm(localtime_r(&t, &tm), time_word, date_word);
}
