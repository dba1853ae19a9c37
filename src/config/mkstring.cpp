// The string pool: one heap request per block of ALLOCATE bytes instead of one per string, and
// no bookkeeping per copy. Nothing is ever given back.
#include "config/mkstring.h"
#include "platform/assert_stop.h"

#include <stdlib.h>
#include <string.h>

namespace {
char *allocated = nullptr;
unsigned short bytes_left = 0;
const char MODULE[] = "mkstring.cpp";
}

char *mkstring(const char *text)
{
    if (text == nullptr)
        return nullptr;
    size_t length = strlen(text) + 1;
    ASSERT_OR_STOP(length<=ALLOCATE, MODULE);
    if (bytes_left < length) {
        allocated = static_cast<char *>(malloc(ALLOCATE));
        if (allocated == nullptr)
            assert_stop("allocated=malloc(ALLOCATE)", MODULE, __LINE__);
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
    allocated = nullptr;
    bytes_left = 0;
}
