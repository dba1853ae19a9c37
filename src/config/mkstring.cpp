// The string pool: one heap request per block of ALLOCATE bytes instead of one per string, and
// no bookkeeping per copy. Nothing is given back during a run; each block starts with a link to
// the block before it, so that a reset can give them all back.
#include "config/mkstring.h"
#include "platform/assert_stop.h"

#include <stdlib.h>
#include <string.h>

namespace {

struct block {
    block *previous;
    char bytes[ALLOCATE];
};

block *newest = nullptr;
char *allocated = nullptr;
unsigned short bytes_left = 0;
const char MODULE[] = "mkstring.cpp";

}  // namespace

char *mkstring(const char *text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = strlen(text) + 1;
    ASSERT_OR_STOP(length<=ALLOCATE, MODULE);
    if (bytes_left < length) {
        block *fresh = static_cast<block *>(malloc(sizeof(block)));
        if (fresh == nullptr)
            assert_stop("allocated=malloc(ALLOCATE)", MODULE, __LINE__);
        fresh->previous = newest;
        newest = fresh;
        allocated = fresh->bytes;
        bytes_left = ALLOCATE;
    }
    char *copy = allocated;
    memcpy(copy, text, length);
    allocated += length;
    bytes_left = static_cast<unsigned short>(bytes_left - length);
    return copy;
}

void mkstring_reset()
{
    while (newest != nullptr) {
        block *previous = newest->previous;
        free(newest);
        newest = previous;
    }
    allocated = nullptr;
    bytes_left = 0;
}
