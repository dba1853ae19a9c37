// Article paths, joined by hand: snprintf costs more than the rest of an article's way to its
// open.
#include "common/article_path.h"
#include "common/decimal.h"

#include <string.h>

namespace {

// Copies as much of `from` as fits to `to` + `at` within `size` bytes and terminates it; returns
// where it ends.
size_t put_text(char *to, size_t size, size_t at, const char *from)
{
    size_t len = strlen(from);
    if (at > size - 1)
        at = size - 1;
    if (len > size - 1 - at)
        len = size - 1 - at;
    memcpy(to + at, from, len);
    to[at + len] = '\0';
    return at + len;
}

}  // namespace

size_t article_path(char *out, size_t size, const char *dir, uint32_t n)
{
    char digits[PLAIN_SIZE];
    return put_text(out, size, put_text(out, size, 0, dir), plain_number(n, digits));
}
