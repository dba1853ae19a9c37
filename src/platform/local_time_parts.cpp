// The packing of a local time into DOS words, which every host shares.
#include "platform/local_time_parts.h"

// Clamps years outside 1980 to 2107, then shifts the fields into two words, halving the seconds so
// an odd one is lost.
void pack_host_tm(const struct tm *tm, unsigned short *time_word, unsigned short *date_word)
{
    if (tm == nullptr || tm->tm_year < 80) {
        *time_word = 0;
        *date_word = (1 << 5) | 1;
        return;
    }
    // Seven bits hold the year: 2108 would give 128 << 9 = 65536, which the cast cuts to 0, that
    // is 1980.
    if (tm->tm_year > 80 + 127) {
        *time_word = static_cast<unsigned short>((23 << 11) | (59 << 5) | 29);
        *date_word = static_cast<unsigned short>((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time_word = static_cast<unsigned short>((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
    *date_word = static_cast<unsigned short>(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
}
