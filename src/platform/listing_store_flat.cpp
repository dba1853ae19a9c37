// The room for a listing's numbers where memory is flat and there is plenty to spare: a fixed 1 MB.
#include "platform/listing_store.h"

uint32_t *listing_store(unsigned *room)
{
    // 262,144 numbers.
    static uint32_t store[1u << 18];
    *room = sizeof store / sizeof store[0];
    return store;
}
