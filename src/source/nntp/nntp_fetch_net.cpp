// The fetch of an NNTP session: an article the rows found, written whole into its file in /dir
// under the number that was asked for (never a name from the server), with the host's line ends
// and its leading dots undone; a body line longer than the line buffer is written through in
// pieces. Then the goodbye.
#include "source/nntp/nntp_session.h"
#include "common/article_path.h"
#include "platform/host_file.h"
#include "platform/net.h"

#include <stdio.h>
#include <string.h>

namespace {

// Writes the line just read, or the piece of it, to the article being fetched.
void write_through(nntp_session *s, const char *text, size_t len)
{
    if (text_write(s->writing, text, len) < 0)
        nntp_fail(s, "cannot write the article into /dir");
}

}  // namespace

const char *nntp_path(void *own, uint32_t n)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    article_path(s->article, sizeof s->article, s->config->dir, n);
    return s->article;
}

int nntp_fetch(void *own, uint32_t n)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    char command[LINESIZE];
    char digits[PLAIN_SIZE];
    snprintf(command, sizeof command, "ARTICLE %s", plain_number(n, digits));
    int status = nntp_ask(s, command, command);
    if (status == 423 || status == 430)
        return 1;
    if (status != 220)
        nntp_fail_with_line(s, "");
    nntp_check_reply_number(s, n);
    s->writing = text_open(nntp_path(s, n), "wb");
    if (s->writing == nullptr)
        nntp_fail(s, "cannot write the article into /dir");
    const size_t end_len = strlen(host_line_end);
    int at_start = 1;
    for (;;) {
        nntp_read_line(s, 1);
        const char *text = s->line;
        size_t len = s->line_len;
        if (at_start) {
            if (s->line_whole && nntp_is_block_end(s->line, s->line_len))
                break;
            text = nntp_undo_dot(s->line, &len);
        }
        write_through(s, text, len);
        if (s->line_whole)
            write_through(s, host_line_end, end_len);
        at_start = s->line_whole;
    }
    text_file *f = s->writing;
    s->writing = nullptr;
    if (text_close(f) < 0)
        nntp_fail(s, "cannot write the article into /dir");
    return 0;
}

// The articles are all in by now, so a server that drops the line here loses nothing.
void nntp_finish(void *own)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    nntp_set_step(s, "QUIT");
    char buf[] = "QUIT\r\n";
    if (net_send(buf, sizeof buf - 1) == 0) {
        char reply[64];
        net_receive(reply, sizeof reply);
    }
    net_close();
}
