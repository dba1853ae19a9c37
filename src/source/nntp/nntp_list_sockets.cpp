// The listings of an NNTP session: every article above the last number up to the group's high
// mark, with its Archive-name as its first HEADERLINES lines give it, in as few round trips as
// the server allows. One HDR or XHDR, else one OVER when the overview keeps the header, gives
// every article's Archive-name header; where that settles the article (a value no row asks for)
// it is handed on, and the rest (and any whose line is too long to read whole) are judged by
// their lines (nntp_judge_sockets.cpp). A server with none of them has every article judged by
// its lines. The range is listed a share at a time, so that the articles left to judge fit their
// store. Articles above the high mark are left to the next run. Every number the server sends
// must lie in the range asked and rise. The copies in /dir of the articles it no longer gives
// follow (nntp_owed_sockets.cpp).
#include "source/nntp/nntp_session.h"
#include "common/article_path.h"
#include "common/chars.h"

#include <stdio.h>
#include <string.h>

const char NNTP_ARCHIVE_HEADER[] = "Archive-name";

namespace {

// How the server lists the Archive-name header, once known.
enum { UNKNOWN, BY_HDR, BY_XHDR, BY_OVER, BY_LINES };

// Checks the number `n` of a data line against the range asked and the number before it.
void check_number(nntp_session *s, uint32_t n, const nntp_group_range &range, uint32_t *before)
{
    if (n < range.low || n > range.high || (*before != 0 && n <= *before))
        nntp_fail_with_line(s, "garbled reply: an article number out of order or out of the range asked");
    *before = n;
}

// Takes the Archive-name (`len` bytes at `text`) that a header command gave for article `n`: a
// value that no row asks for settles the article, whatever line it stands on, as no line before
// it can be another Archive-name; an empty one (or XHDR's "(none)") and one that a row asks for
// leave the article to be judged by its lines.
void take_value(nntp_session *s, const article_listing *to, uint32_t n, const char *text, size_t len)
{
    if (len >= sizeof s->value)
        len = sizeof s->value - 1;
    memcpy(s->value, text, len);
    s->value[len] = '\0';
    if (len != 0 && strcmp(s->value, "(none)") != 0 && !to->asked(to->selection, s->value)) {
        nntp_hand_on(s, to, n, text, len);
        return;
    }
    s->judged[s->judged_count++] = n;
}

// Reads the data block of HDR, XHDR or OVER, the Archive-name in field `field` of an OVER line
// (0 for HDR and XHDR, whose value is all the line's rest), with its header name when `full`. A
// line too long for the buffer is cut: its article is judged by its lines, where a long header
// line counts as the spool counts it.
void read_header_block(nntp_session *s, const article_listing *to, const nntp_group_range &range, unsigned field,
                       int full)
{
    uint32_t before = 0;
    while (nntp_listing_line(s) == 0) {
        uint32_t n;
        const char *rest;
        size_t rest_len;
        if (nntp_data_line_number(s->line, s->line_len, &n, &rest, &rest_len) < 0)
            nntp_fail_with_line(s, "garbled reply");
        check_number(s, n, range, &before);
        if (!s->line_whole) {
            s->judged[s->judged_count++] = n;
            continue;
        }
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
        take_value(s, to, n, rest, rest_len);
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

// What a share of the range is listed with, once the first share has found it out.
struct listing_way {
    int how;
    unsigned field;  // BY_OVER: the field of Archive-name, with its name when `full`
    int full;
};

// Lists the share `range` of the range the way `way` says, finding it out on the first share:
// HDR when advertised, else XHDR, else OVER when the overview keeps Archive-name, else every
// article by its lines. Leaves in s->judged the articles to judge by their lines.
void list_share(nntp_session *s, const article_listing *to, const nntp_group_range &range, listing_way *way)
{
    char command[LINESIZE];
    char digits_low[PLAIN_SIZE], digits_high[PLAIN_SIZE];
    const char *low = plain_number(range.low, digits_low);
    const char *high = plain_number(range.high, digits_high);
    if (way->how == UNKNOWN && (s->caps & CAP_HDR) != 0)
        way->how = BY_HDR;
    if (way->how == BY_HDR) {
        snprintf(command, sizeof command, "HDR %s %s-%s", NNTP_ARCHIVE_HEADER, low, high);
        nntp_require(s, command, 225);
        read_header_block(s, to, range, 0, 0);
        return;
    }
    if (way->how == UNKNOWN || way->how == BY_XHDR) {
        snprintf(command, sizeof command, "XHDR %s %s-%s", NNTP_ARCHIVE_HEADER, low, high);
        int status = nntp_ask(s, command, command);
        if (status == 221) {
            way->how = BY_XHDR;
            read_header_block(s, to, range, 0, 0);
            return;
        }
        if (way->how == BY_XHDR || (status != 500 && status != 501))
            nntp_fail_with_line(s, "");
        way->how = BY_LINES;
        if ((s->caps & CAP_OVER) != 0 && (way->field = overview_archive_field(s, &way->full)) != 0)
            way->how = BY_OVER;
    }
    if (way->how == BY_OVER) {
        snprintf(command, sizeof command, "OVER %s-%s", low, high);
        nntp_require(s, command, 224);
        read_header_block(s, to, range, way->field, way->full);
        return;
    }
    for (uint32_t n = range.low; n <= range.high && n != 0; ++n)
        s->judged[s->judged_count++] = n;
}

}  // namespace

uint32_t nntp_fold(const char *archive)
{
    uint32_t h = 2166136261u;
    for (const char *p = archive; *p != '\0'; ++p)
        h = (h ^ static_cast<unsigned char>(to_lower(*p))) * 16777619u;
    return h;
}

// An article handed on with an archive that a row asks for is kept among the matched ones, in
// the place of the lowest when there is no room.
void nntp_hand_on(nntp_session *s, const article_listing *to, uint32_t n, const char *text, size_t len)
{
    if (len >= sizeof s->value)
        len = sizeof s->value - 1;
    memmove(s->value, text, len);
    s->value[len] = '\0';
    if (len != 0 && to->asked(to->selection, s->value)) {
        unsigned at = s->matched_count;
        if (at == NNTP_MATCH_ROOM) {
            at = 0;
            for (unsigned i = 1; i < NNTP_MATCH_ROOM; ++i)
                if (s->matched[i] < s->matched[at])
                    at = i;
        } else {
            ++s->matched_count;
        }
        char word[LINESIZE];
        s->matched[at] = n;
        s->matched_fold[at] = nntp_fold(value_word(s->value, s->value + len, word));
    }
    nntp_owed_listed(s, n);
    article_path(s->report, sizeof s->report, s->report_dir, n);
    to->listed(to->selection, nullptr, n, s->report, s->value);
}

uint32_t nntp_earlier(void *own, uint32_t n, const char *archive)
{
    const nntp_session *s = static_cast<const nntp_session *>(own);
    const uint32_t fold = nntp_fold(archive);
    uint32_t best = 0;
    for (unsigned i = 0; i < s->matched_count; ++i)
        if (s->matched[i] < n && s->matched[i] > best && s->matched_fold[i] == fold)
            best = s->matched[i];
    return best;
}

// The listing is whole, so it is asked for once; the selection's read-ahead hint is not needed.
// A high mark below the last number means that the group's numbers started again, here or on
// another server: taking nothing would pass over everything up to the last number unsaid, and
// taking the new numbers would match them against the old ones, so the run stops and says so.
// The copies in /dir of articles the server no longer gives come after the server's own.
int nntp_list(void *own, uint32_t above, const article_listing *to)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    s->first_wanted = above + 1 != 0 ? above + 1 : above;
    nntp_group_range range = nntp_open_session(s);
    if (s->group_high != 0 && s->group_high < above) {
        char reason[LINESIZE];
        snprintf(reason, sizeof reason,
                 "the group's highest article is %u, below the saved number %u, which is kept: if the group was "
                 "renumbered or moved to this server, move the fetched articles out of /dir and run once with /nolast",
                 static_cast<unsigned>(s->group_high), static_cast<unsigned>(above));
        nntp_fail(s, reason);
    }
    int gathered = nntp_owed_gather(s, above);
    listing_way way = {UNKNOWN, 0, 0};
    for (uint32_t low = range.low; low <= range.high && low != 0;) {
        nntp_group_range share = range;
        share.low = low;
        if (range.high - low >= NNTP_JUDGE_ROOM)
            share.high = low + (NNTP_JUDGE_ROOM - 1);
        s->judged_count = 0;
        list_share(s, to, share, &way);
        nntp_judge_heads(s, to);
        nntp_judge_bodies(s, to);
        low = share.high + 1;
    }
    nntp_owed_hand_on(s, to);
    return gathered;
}
