// Telling two names apart on DOS, which keeps no file identity to ask for: two names are one
// file when they are spelt alike but for the case of a to z, either separator and a leading
// ".\". Two spellings of one path through different directories, or with and without the
// current drive, are not told apart.
#include "platform/same_file.h"

namespace {

// Returns `path` past any leading "./" or ".\".
const char *past_dot(const char *path)
{
    while (path[0] == '.' && (path[1] == '/' || path[1] == '\\'))
        path += 2;
    return path;
}

// Returns the byte `c` as DOS compares it.
int folded(char c)
{
    return c == '/' ? '\\' : c >= 'a' && c <= 'z' ? c - 0x20 : c;
}

}  // namespace

int same_file(const char *a, const char *a_suffix, const char *b, const char *b_suffix)
{
    a = past_dot(a);
    b = past_dot(b);
    for (;;) {
        if (*a == '\0' && a_suffix != nullptr) {
            a = a_suffix;
            a_suffix = nullptr;
        }
        if (*b == '\0' && b_suffix != nullptr) {
            b = b_suffix;
            b_suffix = nullptr;
        }
        if (folded(*a) != folded(*b))
            return 0;
        if (*a == '\0')
            return 1;
        ++a;
        ++b;
    }
}
