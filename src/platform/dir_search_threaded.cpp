// What the threaded hosts' directory searches share: the clock, the C library's in local time,
// and a listing's room, which memory to spare makes a fixed 1 MB.
#include "platform/dir_search.h"
#include "platform/local_time.h"

#include <time.h>

void find_clock(uint16_t *time_word, uint16_t *date_word)
{
    pack_dos_time(time(nullptr), time_word, date_word);
}

uint32_t *listing_store(unsigned *room)
{
    // 262,144 numbers.
    static uint32_t store[1u << 18];
    *room = sizeof store / sizeof store[0];
    return store;
}
