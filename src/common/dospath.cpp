// The DOS form of a path, in one shared buffer that callers use or copy at once, and the one rule
// for where a directory part ends.
#include "common/dospath.h"
#include "common/sizes.h"

namespace {
char dos_buffer[LINESIZE];
}

char *dospath(const char *text)
{
    int i = 0;
    for (; i < LINESIZE - 1 && text[i] != '\0'; ++i)
        dos_buffer[i] = text[i] == '/' ? '\\' : text[i];
    dos_buffer[i] = '\0';
    return dos_buffer;
}

size_t dir_part_length(const char *path)
{
    size_t len = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '/' || path[i] == '\\' || path[i] == ':')
            len = i + 1;
    return len;
}
