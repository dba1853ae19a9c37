// One shared buffer for the DOS form of a path; callers use or copy it at once.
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
