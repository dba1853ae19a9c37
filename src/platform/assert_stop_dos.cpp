// The assertion stop on DOS: the diagnostic goes straight to handle 2 and the program ends
// through DOS at once, so what standard output still holds is not written out.
#include "platform/assert_stop.h"
#include "platform/dos/dos_calls.h"

#include <stdio.h>

void assert_stop(const char *condition, const char *file, int line)
{
    char text[256];
    int len = snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d\r\n", condition, file, line);
    dos_write(2, text, static_cast<size_t>(len) < sizeof text ? static_cast<size_t>(len) : sizeof text - 1);
    static const char ABNORMAL[] = "\r\nabnormal program termination\r\n";
    dos_write(2, ABNORMAL, sizeof ABNORMAL - 1);
    dos_exit(3);
}
