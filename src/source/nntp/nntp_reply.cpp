// Reading a news server's lines. Nothing here trusts the server: every number is checked for
// its form and its range, and a line that is not what it should be is told as such, for the
// session to stop on.
#include "source/nntp/nntp_reply.h"
#include "common/chars.h"

#include <string.h>

namespace {

int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

int is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Reads a plain number at `*at` (before `end`) into `*n` and moves `*at` past it; returns 0, or -1
// when there is no digit, a leading zero before another digit, or a value above 2^32 - 1.
int plain_number_at(const char **at, const char *end, uint32_t *n)
{
    const char *p = *at;
    if (p == end || !is_digit(*p))
        return -1;
    if (*p == '0' && p + 1 < end && is_digit(p[1]))
        return -1;
    uint32_t value = 0;
    for (; p < end && is_digit(*p); ++p) {
        uint32_t digit = static_cast<uint32_t>(*p - '0');
        if (value > (0xFFFFFFFFu - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    *n = value;
    *at = p;
    return 0;
}

// Returns 1 when the `len` bytes at `text` are the word `word` in either case, else 0.
int word_is(const char *text, size_t len, const char *word)
{
    size_t n = strlen(word);
    return len == n && fold_equal_n(text, word, static_cast<int>(n));
}

}  // namespace

int nntp_status(const char *line, size_t len)
{
    if (len < 3 || line[0] < '1' || line[0] > '5' || !is_digit(line[1]) || !is_digit(line[2]))
        return -1;
    if (len > 3 && line[3] != ' ')
        return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

int nntp_group_numbers(const char *line, size_t len, nntp_group_range *range)
{
    const char *p = line, *end = line + len;
    uint32_t status;
    uint32_t *fields[3] = {&range->count, &range->low, &range->high};
    if (plain_number_at(&p, end, &status) < 0 || status != 211)
        return -1;
    for (uint32_t *field : fields) {
        if (p == end || *p != ' ')
            return -1;
        while (p < end && *p == ' ')
            ++p;
        if (plain_number_at(&p, end, field) < 0)
            return -1;
    }
    return p == end || *p == ' ' ? 0 : -1;
}

unsigned nntp_capability_bits(const char *line, size_t len)
{
    const char *end = line + len;
    const char *word_end = line;
    while (word_end < end && !is_blank(*word_end))
        ++word_end;
    size_t word_len = static_cast<size_t>(word_end - line);
    if (word_is(line, word_len, "VERSION"))
        return CAP_VERSION;
    if (word_is(line, word_len, "READER"))
        return CAP_READER;
    if (word_is(line, word_len, "MODE-READER"))
        return CAP_MODE_READER;
    if (word_is(line, word_len, "HDR"))
        return CAP_HDR;
    if (word_is(line, word_len, "OVER"))
        return CAP_OVER;
    if (word_is(line, word_len, "STARTTLS"))
        return CAP_STARTTLS;
    if (!word_is(line, word_len, "AUTHINFO"))
        return 0;
    // AUTHINFO takes its mechanisms as arguments: USER is the one of AUTHINFO USER and PASS.
    for (const char *p = word_end; p < end;) {
        while (p < end && is_blank(*p))
            ++p;
        const char *arg = p;
        while (p < end && !is_blank(*p))
            ++p;
        if (word_is(arg, static_cast<size_t>(p - arg), "USER"))
            return CAP_AUTHINFO_USER;
    }
    return 0;
}

int nntp_data_line_number(const char *line, size_t len, uint32_t *n, const char **rest, size_t *rest_len)
{
    const char *p = line, *end = line + len;
    if (plain_number_at(&p, end, n) < 0 || (p != end && !is_blank(*p)))
        return -1;
    if (p != end)
        ++p;
    *rest = p;
    *rest_len = static_cast<size_t>(end - p);
    return 0;
}

int nntp_overview_field(const char *rest, size_t len, unsigned index, const char **field, size_t *field_len)
{
    if (index == 0)
        return -1;
    const char *p = rest, *end = rest + len;
    for (unsigned i = 1; i < index; ++i) {
        const char *tab = static_cast<const char *>(memchr(p, '\t', static_cast<size_t>(end - p)));
        if (tab == nullptr)
            return -1;
        p = tab + 1;
    }
    const char *tab = static_cast<const char *>(memchr(p, '\t', static_cast<size_t>(end - p)));
    *field = p;
    *field_len = static_cast<size_t>((tab != nullptr ? tab : end) - p);
    return 0;
}

int nntp_overview_names(const char *line, size_t len, const char *name, int *full)
{
    size_t n = strlen(name);
    if (len < n + 1 || !fold_equal_n(line, name, static_cast<int>(n)) || line[n] != ':')
        return 0;
    const char *after = line + n + 1;
    size_t after_len = len - n - 1;
    if (after_len == 0) {
        *full = 0;
        return 1;
    }
    if (word_is(after, after_len, "full")) {
        *full = 1;
        return 1;
    }
    return 0;
}

const char *nntp_header_value(const char *line, size_t len, const char *name, size_t *value_len)
{
    size_t n = strlen(name);
    if (len < n + 1 || !fold_equal_n(line, name, static_cast<int>(n)) || line[n] != ':')
        return nullptr;
    const char *p = line + n + 1, *end = line + len;
    while (p < end && is_blank(*p))
        ++p;
    *value_len = static_cast<size_t>(end - p);
    return p;
}

int nntp_is_block_end(const char *line, size_t len)
{
    return len == 1 && line[0] == '.';
}

const char *nntp_undo_dot(const char *line, size_t *len)
{
    if (*len > 0 && line[0] == '.') {
        --*len;
        return line + 1;
    }
    return line;
}
