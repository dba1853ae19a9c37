// The room for the article numbers that one listing of a source gives: as much as the host can
// spare, taken once and the same on every call.
#ifndef ARTSIFT_PLATFORM_LISTING_STORE_H
#define ARTSIFT_PLATFORM_LISTING_STORE_H

#include <stdint.h>

// Returns room for the numbers, with the number of entries, at least 64, in `*room`; the same
// room on every call.
uint32_t *listing_store(unsigned *room);

#endif
