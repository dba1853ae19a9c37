// The room for a listing's numbers on DOS: what the program's one 64 KB segment has left.
#include "platform/listing_store.h"

#include <stdlib.h>

uint32_t *listing_store(unsigned *room)
{
    // The numbers take the rest of the program's one 64 KB segment, which nothing asks for once
    // the configuration has been read: the fewer rows, the more room. A few are kept aside for
    // a configuration that has left nothing.
    static uint32_t aside[64];
    static uint32_t *store = nullptr;
    static unsigned entries = 0;
    if (store == nullptr) {
        size_t bytes = 0;
        store = static_cast<uint32_t *>(heap_rest(&bytes));
        entries = static_cast<unsigned>(bytes / sizeof *store);
        if (entries < sizeof aside / sizeof aside[0]) {
            store = aside;
            entries = sizeof aside / sizeof aside[0];
        }
    }
    *room = entries;
    return store;
}
