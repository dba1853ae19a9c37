// The fetch of an NNTP session: an article the rows found, written whole into its file in /dir
// under the number that was asked for (never a name from the server), with the host's line ends
// and its leading dots undone, and judged as it is written; a body line longer than the line
// buffer is written through in pieces. An article that the server no longer gives is taken from
// its copy in /dir, when an earlier run fetched it. Then the goodbye.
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

// The article is judged as it is written, by the lines the selection's rule reads of a file.
int nntp_fetch(void *own, uint32_t n, char *archive)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    if (nntp_owed_stands_in(s, n))
        return nntp_owed_judge(s, n, archive);
    char command[LINESIZE];
    char digits[PLAIN_SIZE];
    snprintf(command, sizeof command, "ARTICLE %s", plain_number(n, digits));
    int status = nntp_ask(s, command, command);
    // An article gone since the listing may have its copy in /dir from an earlier fetch, which
    // no batch file has archived yet, as it lies above the last number.
    if (status == 423 || status == 430)
        return nntp_owed_judge(s, n, archive);
    if (status != 220)
        nntp_fail_with_line(s, "");
    nntp_check_reply_number(s, n);
    s->writing = text_open(nntp_path(s, n), "wb");
    if (s->writing == nullptr)
        nntp_fail(s, "cannot write the article into /dir");
    const size_t end_len = strlen(host_line_end);
    line_judge *j = &s->judge;
    judge_start(j, 0);
    int at_start = 1;
    const char *text;
    size_t len;
    while (nntp_article_piece(s, &at_start, &text, &len) == 0) {
        write_through(s, text, len);
        if (!j->settled && judge_text(j, text, len) == 0 && s->line_whole)
            judge_text(j, "\n", 1);
        if (s->line_whole)
            write_through(s, host_line_end, end_len);
    }
    judge_end(j);
    snprintf(archive, LINESIZE, "%s", j->found ? j->word : "");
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
    nntp_start_reply_clock(s);
    char buf[] = "QUIT\r\n";
    if (net_send(buf, sizeof buf - 1) == 0) {
        char reply[64];
        net_receive(reply, sizeof reply);
    }
    net_close();
}
