// The connection of an NNTP session and its line reader: what the server sends is received a
// buffer at a time and read line by line into a fixed buffer; a longer line is a garbled reply,
// except in an article's body, where it comes in pieces. Every failure stops the run with the
// step under way and, where there is one, the line that failed it.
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

void nntp_send(nntp_session *s, const char *data, size_t len)
{
    if (net_send(data, len) < 0)
        nntp_fail(s, net_error());
}

namespace {

// Receives what the server has sent next; stops the run when it has closed or failed.
void fill(nntp_session *s)
{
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

int nntp_block_line(nntp_session *s)
{
    nntp_read_line(s, 0);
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
