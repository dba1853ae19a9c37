// The connection of an NNTP session, its clocks and its line reader: what the server sends is
// received a buffer at a time and read line by line into a fixed buffer; a longer line is a
// garbled reply, except in an article's lines, where it comes in pieces, and in a listing, where
// it is cut. Every wait ends by the reply's and the session's bounds as well as by /timeout.
// Every failure stops the run with the step under way and, where there is one, the line that
// failed it.
#include "source/nntp/nntp_session.h"
#include "common/stop.h"
#include "platform/net.h"

#include <stdio.h>
#include <string.h>

void nntp_fail(nntp_session *s, const char *reason)
{
    if (s->writing != nullptr)
        text_discard(s->writing);
    net_close();
    stop_run(1, "news server \"%s\": %s: %s\n", s->config->server, s->step, reason);
}

void nntp_fail_with_line(nntp_session *s, const char *what, const char *then)
{
    char shown[NNTP_SHOWN + 4];
    size_t n = 0;
    for (size_t i = 0; i < s->line_len && n < NNTP_SHOWN; ++i) {
        unsigned char c = static_cast<unsigned char>(s->line[i]);
        shown[n++] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    if (s->line_len > NNTP_SHOWN) {
        memcpy(shown + n, "...", 3);
        n += 3;
    }
    shown[n] = '\0';
    char reason[NNTP_SHOWN + 256];
    if (what[0] == '\0')
        snprintf(reason, sizeof reason, "%s%s%s", shown, then[0] != '\0' ? ": " : "", then);
    else
        snprintf(reason, sizeof reason, "%s: \"%s\"%s%s", what, shown, then[0] != '\0' ? ": " : "", then);
    nntp_fail(s, reason);
}

void nntp_set_step(nntp_session *s, const char *text)
{
    snprintf(s->step, sizeof s->step, "%s", text);
}

namespace {

// Holds the waits to the reply's bound, or to the session's when that comes first.
void hold_to_reply(nntp_session *s)
{
    if (s->reply_deadline < s->session_deadline)
        net_set_deadline(s->reply_deadline, s->reply_bound);
    else
        net_set_deadline(s->session_deadline, s->session_bound);
}

// Stops the run when the reply's bound or the session's has passed, naming the first of them.
void check_time(nntp_session *s)
{
    const long long now = net_now_ms();
    const int reply_first = s->reply_deadline < s->session_deadline;
    if (now >= (reply_first ? s->reply_deadline : s->session_deadline))
        nntp_fail(s, reply_first ? s->reply_bound : s->session_bound);
    if (now >= s->session_deadline)
        nntp_fail(s, s->session_bound);
}

}  // namespace

void nntp_start_session_clock(nntp_session *s)
{
    const unsigned timeout = s->config->timeout;
    s->session_deadline = net_now_ms() + NNTP_SESSION_TIMEOUTS * 1000LL * timeout;
    s->reply_deadline = s->session_deadline;
    snprintf(s->session_bound, sizeof s->session_bound, "the session has taken more than %lu s (%u times /timeout)",
             static_cast<unsigned long>(NNTP_SESSION_TIMEOUTS) * timeout, static_cast<unsigned>(NNTP_SESSION_TIMEOUTS));
    snprintf(s->reply_bound, sizeof s->reply_bound, "the reply has taken more than %lu s (%u times /timeout)",
             static_cast<unsigned long>(NNTP_REPLY_TIMEOUTS) * timeout, static_cast<unsigned>(NNTP_REPLY_TIMEOUTS));
    hold_to_reply(s);
}

void nntp_start_reply_clock(nntp_session *s)
{
    s->reply_deadline = net_now_ms() + NNTP_REPLY_TIMEOUTS * 1000LL * s->config->timeout;
    hold_to_reply(s);
}

void nntp_send(nntp_session *s, const char *data, size_t len)
{
    net_set_deadline(s->session_deadline, s->session_bound);
    int sent = net_send(data, len);
    hold_to_reply(s);
    if (sent < 0)
        nntp_fail(s, net_error());
}

namespace {

// Receives what the server has sent next; stops the run when it has closed or failed, or when
// a bound has passed, even while the server sends without a pause.
void fill(nntp_session *s)
{
    check_time(s);
    long got = net_receive(s->in, sizeof s->in);
    if (got < 0)
        nntp_fail(s, net_error());
    if (got == 0)
        nntp_fail(s, "the server closed the connection");
    s->in_at = 0;
    s->in_len = static_cast<size_t>(got);
}

}  // namespace

void nntp_read_line(nntp_session *s, int pieces)
{
    s->line_len = 0;
    if (s->held_cr) {
        s->line[s->line_len++] = '\r';
        s->held_cr = 0;
    }
    for (;;) {
        if (s->in_at == s->in_len)
            fill(s);
        char c = s->in[s->in_at];
        if (c == '\n') {
            ++s->in_at;
            if (s->line_len > 0 && s->line[s->line_len - 1] == '\r')
                --s->line_len;
            s->line_whole = 1;
            return;
        }
        if (s->line_len == sizeof s->line) {
            if (!pieces) {
                char what[64];
                snprintf(what, sizeof what, "garbled reply: a line longer than %u bytes",
                         static_cast<unsigned>(sizeof s->line - 1));
                s->line_len = NNTP_SHOWN + 1;
                nntp_fail_with_line(s, what);
            }
            if (s->line[s->line_len - 1] == '\r') {
                --s->line_len;
                s->held_cr = 1;
            }
            s->line_whole = 0;
            return;
        }
        s->line[s->line_len++] = c;
        ++s->in_at;
    }
}

namespace {

// Takes the line of a block just read: returns 1 when it is the block's end, else 0 with its
// leading dot undone.
int take_block_line(nntp_session *s)
{
    if (nntp_is_block_end(s->line, s->line_len))
        return 1;
    size_t len = s->line_len;
    const char *from = nntp_undo_dot(s->line, &len);
    if (from != s->line) {
        memmove(s->line, from, len);
        s->line_len = len;
    }
    return 0;
}

// Passes over the rest of the line whose first piece was just read, up to its line feed.
void skip_rest_of_line(nntp_session *s)
{
    // A CR held back from the piece is part of what is passed over.
    s->held_cr = 0;
    for (;;) {
        if (s->in_at == s->in_len)
            fill(s);
        const char *from = s->in + s->in_at;
        const char *lf = static_cast<const char *>(memchr(from, '\n', s->in_len - s->in_at));
        if (lf != nullptr) {
            s->in_at += static_cast<size_t>(lf - from) + 1;
            return;
        }
        s->in_at = s->in_len;
    }
}

}  // namespace

int nntp_block_line(nntp_session *s)
{
    nntp_read_line(s, 0);
    return take_block_line(s);
}

int nntp_listing_line(nntp_session *s)
{
    nntp_read_line(s, 1);
    if (!s->line_whole)
        skip_rest_of_line(s);
    return take_block_line(s);
}

int nntp_article_piece(nntp_session *s, int *at_start, const char **text, size_t *len)
{
    nntp_read_line(s, 1);
    *text = s->line;
    *len = s->line_len;
    if (*at_start) {
        if (s->line_whole && nntp_is_block_end(s->line, s->line_len))
            return 1;
        *text = nntp_undo_dot(s->line, len);
    }
    *at_start = s->line_whole;
    return 0;
}
