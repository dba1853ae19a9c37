// Header lines looked at in place: a line is LINESIZE - 1 bytes at most, a longer one is read in
// pieces that count as lines of their own, and a NUL byte ends what a line says.
#include "select/header.h"
#include "common/chars.h"
#include "common/sizes.h"

#include <string.h>

namespace {

// Returns the first word of the first line among the next `lines` lines of `f` that begins with
// `name` (lower case, its colon included, matched in either case), as archive_name does.
char *header_word(text_file *f, const char *name, int lines, char *buf, int *empty)
{
    const int name_len = static_cast<int>(strlen(name));
    *empty = 0;
    for (int line = 0; line < lines; ++line) {
        int len;
        const char *text = text_line(f, buf, LINESIZE, &len);
        if (text == nullptr) {
            *empty = line == 0;
            return nullptr;
        }
        if (len < name_len || (text[0] | 0x20) != name[0] || !fold_equal_n(text, name, name_len))
            continue;
        return value_word(text + name_len, text + len, buf);
    }
    return nullptr;
}

}  // namespace

char *value_word(const char *value, const char *end, char *buf)
{
    const char *p = value;
    while (p < end && is_white(*p))
        ++p;
    const char *word_end = p;
    while (word_end < end && *word_end != '\n' && *word_end != '\t' && *word_end != ' ' && *word_end != '\0')
        ++word_end;
    size_t n = static_cast<size_t>(word_end - p);
    if (n > LINESIZE - 1)
        n = LINESIZE - 1;
    // The value may lie in buf already.
    memmove(buf, p, n);
    buf[n] = '\0';
    return buf;
}

char *archive_name(text_file *f, char *buf, int *empty)
{
    return header_word(f, "archive-name:", HEADERLINES, buf, empty);
}
