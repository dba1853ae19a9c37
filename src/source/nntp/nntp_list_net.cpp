// The listings of an NNTP session: the Archive-name of every article above the last number up to
// the group's high mark, in as few round trips as the server allows: one HDR or XHDR, else one
// OVER when the overview keeps the header, else HEAD per article with a window of commands in
// flight. Articles above the high mark are left to the next run. Every number the server sends
// must lie in the range asked and rise.
#include "source/nntp/nntp_session.h"
#include "common/article_path.h"

#include <stdio.h>
#include <string.h>

const char NNTP_ARCHIVE_HEADER[] = "Archive-name";

namespace {

// Checks the number `n` of a data line against the range asked and the number before it.
void check_number(nntp_session *s, uint32_t n, const nntp_group_range &range, uint32_t *before)
{
    if (n < range.low || n > range.high || (*before != 0 && n <= *before))
        nntp_fail_with_line(s, "garbled reply: an article number out of order or out of the range asked");
    *before = n;
}

// What a listing hands its articles to.
struct listing {
    nntp_session *session;
    article_listed listed;
    void *selection;
};

// Hands article `n` with its Archive-name (`len` bytes at `text`) to the selection.
void hand_on(const listing &to, uint32_t n, const char *text, size_t len)
{
    nntp_session *s = to.session;
    if (len >= sizeof s->value)
        len = sizeof s->value - 1;
    memcpy(s->value, text, len);
    s->value[len] = '\0';
    article_path(s->report, sizeof s->report, s->report_dir, n);
    to.listed(to.selection, nullptr, n, s->report, s->value);
}

// Reads the data block of HDR, XHDR or OVER, the Archive-name in field `field` of an OVER line
// (0 for HDR and XHDR, whose value is all the line's rest), with its header name when `full`.
void read_header_block(const listing &to, const nntp_group_range &range, unsigned field, int full)
{
    nntp_session *s = to.session;
    uint32_t before = 0;
    while (nntp_block_line(s) == 0) {
        uint32_t n;
        const char *rest;
        size_t rest_len;
        if (nntp_data_line_number(s->line, s->line_len, &n, &rest, &rest_len) < 0)
            nntp_fail_with_line(s, "garbled reply");
        check_number(s, n, range, &before);
        if (field != 0) {
            if (nntp_overview_field(rest, rest_len, field, &rest, &rest_len) < 0)
                nntp_fail_with_line(s, "garbled reply: an overview line without the Archive-name field");
            if (full && rest_len != 0) {
                size_t value_len;
                const char *v = nntp_header_value(rest, rest_len, NNTP_ARCHIVE_HEADER, &value_len);
                rest = v != nullptr ? v : rest + rest_len;
                rest_len = v != nullptr ? value_len : 0;
            }
        }
        hand_on(to, n, rest, rest_len);
    }
}

// Returns the field of the OVER lines that holds Archive-name, as LIST OVERVIEW.FMT gives it,
// with `*full` 1 when the field holds the header's name too; 0 when the overview lacks it.
unsigned overview_archive_field(nntp_session *s, int *full)
{
    int status = nntp_ask(s, "LIST OVERVIEW.FMT", "LIST OVERVIEW.FMT");
    if (status != 215)
        return 0;
    unsigned index = 0, found = 0;
    while (nntp_block_line(s) == 0) {
        ++index;
        int is_full;
        if (found == 0 && nntp_overview_names(s->line, s->line_len, NNTP_ARCHIVE_HEADER, &is_full)) {
            found = index;
            *full = is_full;
        }
    }
    return found;
}

// Sends HEAD for the numbers from `*next` up to the range's high mark, at most `count` of them.
void send_heads(nntp_session *s, uint32_t *next, const nntp_group_range &range, unsigned count)
{
    char batch[NNTP_WINDOW * 20];
    size_t len = 0;
    for (; count > 0 && *next <= range.high && *next != 0; --count, ++*next) {
        char digits[PLAIN_SIZE];
        int n = snprintf(batch + len, sizeof batch - len, "HEAD %s\r\n", plain_number(*next, digits));
        len += static_cast<size_t>(n);
    }
    if (len > 0)
        nntp_send(s, batch, len);
}

// Asks HEAD of every article in the range, NNTP_WINDOW commands in flight, the replies read in
// order; an article the server says is not there (423) is passed over.
void list_by_head(const listing &to, const nntp_group_range &range)
{
    nntp_session *s = to.session;
    uint32_t next = range.low;
    send_heads(s, &next, range, NNTP_WINDOW);
    for (uint32_t n = range.low; n <= range.high && n != 0; ++n) {
        char digits[PLAIN_SIZE];
        snprintf(s->step, sizeof s->step, "HEAD %s", plain_number(n, digits));
        int status = nntp_read_reply(s);
        send_heads(s, &next, range, 1);
        if (status == 423)
            continue;
        if (status != 221)
            nntp_fail_with_line(s, "");
        nntp_check_reply_number(s, n);
        int found = 0;
        while (nntp_block_line(s) == 0) {
            size_t len;
            const char *v = found ? nullptr : nntp_header_value(s->line, s->line_len, NNTP_ARCHIVE_HEADER, &len);
            if (v != nullptr) {
                found = 1;
                hand_on(to, n, v, len);
            }
        }
        if (!found)
            hand_on(to, n, "", 0);
    }
}

// Lists the range with the best command the server offers: HDR when advertised, else XHDR, else
// OVER when the overview keeps Archive-name, else HEAD per article.
void list_range(const listing &to, const nntp_group_range &range)
{
    nntp_session *s = to.session;
    char command[LINESIZE];
    char digits_low[PLAIN_SIZE], digits_high[PLAIN_SIZE];
    const char *low = plain_number(range.low, digits_low);
    const char *high = plain_number(range.high, digits_high);
    if ((s->caps & CAP_HDR) != 0) {
        snprintf(command, sizeof command, "HDR %s %s-%s", NNTP_ARCHIVE_HEADER, low, high);
        nntp_require(s, command, 225);
        read_header_block(to, range, 0, 0);
        return;
    }
    snprintf(command, sizeof command, "XHDR %s %s-%s", NNTP_ARCHIVE_HEADER, low, high);
    int status = nntp_ask(s, command, command);
    if (status == 221) {
        read_header_block(to, range, 0, 0);
        return;
    }
    if (status != 500 && status != 501)
        nntp_fail_with_line(s, "");
    if ((s->caps & CAP_OVER) != 0) {
        int full = 0;
        unsigned field = overview_archive_field(s, &full);
        if (field != 0) {
            snprintf(command, sizeof command, "OVER %s-%s", low, high);
            nntp_require(s, command, 224);
            read_header_block(to, range, field, full);
            return;
        }
    }
    list_by_head(to, range);
}

}  // namespace

// The listing is whole, so it is asked for once; the selection's read-ahead hint is not needed.
int nntp_list(void *own, uint32_t above, article_listed listed, article_wanted, void *selection)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    s->first_wanted = above + 1 != 0 ? above + 1 : above;
    nntp_group_range range = nntp_open_session(s);
    listing to = {s, listed, selection};
    if (range.low <= range.high)
        list_range(to, range);
    return 0;
}
