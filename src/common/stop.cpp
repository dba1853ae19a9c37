// The one way the run ends early: a message in the program's style and an exit status.
#include "common/stop.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

const char PROGRAM_NAME[] = "artsift";

void stop_run(int status, const char *format, ...)
{
    fprintf(stderr, "%s: ", PROGRAM_NAME);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    exit(status);
}
