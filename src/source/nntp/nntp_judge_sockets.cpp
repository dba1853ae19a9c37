// The articles of an NNTP listing that a header command cannot judge, judged by their lines as
// the server sends them, the same lines a spool file of the article holds: the header with HEAD,
// and only where the header leaves it open (no Archive-name line among fewer than HEADERLINES
// lines) the body with BODY, each read to its end and a long line in pieces. The commands are
// pipelined, all of a share's sent at once (and the ARTICLE commands of the fetch too), and the
// replies read in order; every reply must name the article asked for.
#include "source/nntp/nntp_session.h"

#include <stdio.h>
#include <string.h>

// A share's commands are at most 1024 of 20 bytes or fewer, so the connection's buffers take them
// all in while the server writes its first replies unread: the send never waits on the replies.
// They go out in one send, so that nothing of the server's is read between two pieces of them.
static_assert(static_cast<unsigned>(MAXARCHIVES) <= static_cast<unsigned>(NNTP_JUDGE_ROOM),
              "the fetch's commands are bounded as a share's are");
void nntp_send_all(nntp_session *s, const char *verb, const uint32_t *list, unsigned count)
{
    size_t len = 0;
    for (unsigned i = 0; i < count; ++i) {
        char digits[PLAIN_SIZE];
        int n = snprintf(s->batch + len, sizeof s->batch - len, "%s %s\r\n", verb, plain_number(list[i], digits));
        len += static_cast<size_t>(n);
    }
    if (len > 0)
        nntp_send(s, s->batch, len);
}

namespace {

// Reads the status line of the reply to `verb` for article `n`; returns 1 when the article is
// there (status `want`), 0 when the server says it is not.
int read_judged_reply(nntp_session *s, const char *verb, uint32_t n, int want)
{
    char digits[PLAIN_SIZE];
    snprintf(s->step, sizeof s->step, "%s %s", verb, plain_number(n, digits));
    int status = nntp_read_reply(s);
    if (status == 423 || status == 430)
        return 0;
    if (status != want)
        nntp_fail_with_line(s, "");
    nntp_check_reply_number(s, n);
    return 1;
}

void hand_on_judged(nntp_session *s, const article_listing *to, uint32_t n)
{
    const char *word = s->judge.found ? s->judge.word : "";
    nntp_hand_on(s, to, n, word, strlen(word));
}

// Reads the block of a HEAD or BODY reply to its end, its lines in pieces where they are long,
// and hands them to `j` as far as they count, cut as the spool's reader cuts them.
void judge_block(nntp_session *s, line_judge *j)
{
    int at_start = 1;
    const char *text;
    size_t len;
    while (nntp_article_piece(s, &at_start, &text, &len) == 0)
        if (!j->settled && judge_text(j, text, len) == 0 && s->line_whole)
            judge_text(j, "\n", 1);
}

}  // namespace

void nntp_judge_heads(nntp_session *s, const article_listing *to)
{
    line_judge *j = &s->judge;
    unsigned kept = 0;
    nntp_send_all(s, "HEAD", s->judged, s->judged_count);
    for (unsigned i = 0; i < s->judged_count; ++i) {
        const uint32_t n = s->judged[i];
        if (!read_judged_reply(s, "HEAD", n, 221))
            continue;
        judge_start(j, 0);
        judge_block(s, j);
        // The empty line between the header and the body is a line of the article too.
        if (!j->settled)
            judge_text(j, "\n", 1);
        if (j->settled) {
            hand_on_judged(s, to, n);
            continue;
        }
        s->judged[kept] = n;
        s->judged_lines[kept] = static_cast<unsigned char>(j->lines);
        ++kept;
    }
    s->judged_count = kept;
}

void nntp_judge_bodies(nntp_session *s, const article_listing *to)
{
    line_judge *j = &s->judge;
    nntp_send_all(s, "BODY", s->judged, s->judged_count);
    for (unsigned i = 0; i < s->judged_count; ++i) {
        const uint32_t n = s->judged[i];
        if (!read_judged_reply(s, "BODY", n, 222))
            continue;
        judge_start(j, s->judged_lines[i]);
        judge_block(s, j);
        judge_end(j);
        hand_on_judged(s, to, n);
    }
    s->judged_count = 0;
}
