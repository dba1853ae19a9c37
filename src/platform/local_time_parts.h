// The packing of the host's struct tm into DOS time and date words, for the hosts' bodies of
// the local-time conversion.
#ifndef ARTSIFT_PLATFORM_LOCAL_TIME_PARTS_H
#define ARTSIFT_PLATFORM_LOCAL_TIME_PARTS_H

#include "platform/local_time.h"

#include <time.h>

// Packs the local time `tm` into DOS time and date words; a null `tm` or one before 1980 gives
// 1980-01-01 00:00:00, one after 2107 the last representable time.
void pack_host_tm(const struct tm *tm, unsigned short *time_word, unsigned short *date_word);

#endif
