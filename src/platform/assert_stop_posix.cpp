// The assertion stop on a POSIX host: the diagnostic goes straight to the standard error
// descriptor and the process ends at once, so buffered standard output is not written out.
#include "platform/assert_stop.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

void put(const char *text, size_t len)
{
    while (len > 0) {
        ssize_t done = write(2, text, len);
        if (done <= 0)
            return;
        text += done;
        len -= static_cast<size_t>(done);
    }
}

}  // namespace

void assert_stop(const char *condition, const char *file, int line)
{
    char text[512];
    int len = snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    if (len > 0)
        put(text, static_cast<size_t>(len) < sizeof text ? static_cast<size_t>(len) : sizeof text - 1);
    static const char ABNORMAL[] = "\r\nabnormal program termination\r\n";
    put(ABNORMAL, sizeof ABNORMAL - 1);
    _exit(3);
}
