// Telling two names apart on DOS, which keeps no file identity to ask for: a name is its drive
// (the current one when none is written), its path with either separator, its case folded and
// its "." components dropped, and its suffix. Two spellings of one relative path through
// different directories are not told apart.
#include "platform/same_file.h"
#include "common/sizes.h"
#include "platform/dos/dos_calls.h"

#include <string.h>

namespace {

enum { NAMESIZE_DOS = 2 * PATHSIZE };

// Writes the plain form of `path` and `suffix` into `out`; returns 0, or -1 when it does not fit.
int plain_name(const char *path, const char *suffix, char *out)
{
    size_t n = 0;
    if (path[0] != '\0' && path[1] == ':') {
        out[n++] = static_cast<char>(path[0] >= 'a' && path[0] <= 'z' ? path[0] - 0x20 : path[0]);
        path += 2;
    } else {
        dos_regs r = {0x1900, 0, 0, 0};
        dos_int21(&r);
        out[n++] = static_cast<char>('A' + (r.ax & 0xFF));
    }
    out[n++] = ':';
    const char *parts[] = {path, suffix};
    for (const char *part : parts)
        for (const char *p = part; *p != '\0'; ++p) {
            char c = *p == '/' ? '\\' : *p;
            // A "." component names the directory it stands in.
            if (c == '.' && (n == 2 || out[n - 1] == '\\') && (p[1] == '/' || p[1] == '\\' || p[1] == '\0') &&
                part == path) {
                if (p[1] != '\0')
                    ++p;
                continue;
            }
            if (n + 1 >= NAMESIZE_DOS)
                return -1;
            out[n++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
        }
    // A directory named with its separator is the directory.
    if (n > 3 && out[n - 1] == '\\')
        --n;
    out[n] = '\0';
    return 0;
}

}  // namespace

int same_file(const char *a, const char *a_suffix, const char *b, const char *b_suffix)
{
    char x[NAMESIZE_DOS], y[NAMESIZE_DOS];
    if (plain_name(a, a_suffix, x) < 0 || plain_name(b, b_suffix, y) < 0)
        return 0;
    return strcmp(x, y) == 0;
}
