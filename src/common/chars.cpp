// Case-insensitive comparisons that fold only 'A' to 'Z'.
#include "common/chars.h"

int fold_equal(const char *a, const char *b)
{
    while (to_lower(*a) == to_lower(*b)) {
        // Both bytes are equal here, so one test finds the end of both strings.
        if (*a == '\0')
            return 1;
        ++a;
        ++b;
    }
    return 0;
}

int fold_equal_n(const char *a, const char *b, int n)
{
    for (int i = 0; i < n; ++i) {
        if (to_lower(a[i]) != to_lower(b[i]))
            return 0;
        // Stops at the common end, as further bytes lie past both terminators.
        if (a[i] == '\0')
            return 1;
    }
    return 1;
}
