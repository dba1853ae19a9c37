// The fetch of an NNTP session: the articles the rows found, their ARTICLE commands pipelined in
// the order the selection will ask for them, each written whole into its file in /dir under the
// number that was asked for (never a name from the server), with the host's line ends and its
// leading dots undone, and judged as it is written; a body line longer than the line buffer is
// written through in pieces. An article larger than /maxarticle is read to its end but not kept.
// An article that the server no longer gives is taken from its copy in /dir, when an earlier run
// fetched it. Then the goodbye.
#include "source/nntp/nntp_session.h"
#include "common/article_path.h"
#include "common/stop.h"
#include "platform/host_file.h"
#include "platform/net.h"

#include <stdio.h>
#include <string.h>

namespace {

// What take_article gives, as nntp_fetch returns it.
enum { FETCHED = 0, GONE = 1, TOO_LARGE = 2 };

// Writes the line just read, or the piece of it, to the article being fetched.
void write_through(nntp_session *s, const char *text, size_t len)
{
    if (text_write(s->writing, text, len) < 0)
        nntp_fail(s, "cannot write the article into /dir");
}

// Closes the article being fetched; with `keep` 0 removes it as well.
void close_article(nntp_session *s, int keep)
{
    text_file *f = s->writing;
    s->writing = nullptr;
    if (text_close(f) < 0 && keep)
        nntp_fail(s, "cannot write the article into /dir");
    if (!keep)
        text_remove(s->article);
}

// Takes the reply with the status `status`, its status line just read, to ARTICLE `n`: writes
// the article into its file and puts the first word of its Archive-name in `archive`. Returns
// FETCHED, GONE when the server says it is not there, or TOO_LARGE when its file would pass
// /maxarticle, which is then read to its end and its file removed.
int take_article(nntp_session *s, uint32_t n, int status, char *archive)
{
    archive[0] = '\0';
    if (status == 423 || status == 430)
        return GONE;
    if (status != 220)
        nntp_fail_with_line(s, "");
    nntp_check_reply_number(s, n);
    s->writing = text_open(nntp_path(s, n), "wb");
    if (s->writing == nullptr)
        nntp_fail(s, "cannot write the article into /dir");
    const size_t end_len = strlen(host_line_end);
    const uint32_t room = static_cast<uint32_t>(s->config->maxarticle) * 1024u;
    uint32_t written = 0;
    line_judge *j = &s->judge;
    judge_start(j, 0);
    int at_start = 1;
    const char *text;
    size_t len;
    while (nntp_article_piece(s, &at_start, &text, &len) == 0) {
        if (s->writing == nullptr)
            continue;
        const size_t more = len + (s->line_whole ? end_len : 0);
        if (more > room - written) {
            close_article(s, 0);
            continue;
        }
        written += static_cast<uint32_t>(more);
        write_through(s, text, len);
        if (!j->settled && judge_text(j, text, len) == 0 && s->line_whole)
            judge_text(j, "\n", 1);
        if (s->line_whole)
            write_through(s, host_line_end, end_len);
    }
    if (s->writing == nullptr)
        return TOO_LARGE;
    judge_end(j);
    snprintf(archive, LINESIZE, "%s", j->found ? j->word : "");
    close_article(s, 1);
    return FETCHED;
}

// Reads the next reply of the pipelined fetch.
void read_ahead(nntp_session *s)
{
    const unsigned k = s->ahead_read;
    char digits[PLAIN_SIZE];
    snprintf(s->step, sizeof s->step, "ARTICLE %s", plain_number(s->ahead[k], digits));
    const int status = nntp_read_reply(s);
    ++s->ahead_read;
    s->ahead_result[k] = static_cast<signed char>(take_article(s, s->ahead[k], status, s->ahead_archive[k]));
}

}  // namespace

const char *nntp_path(void *own, uint32_t n)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    article_path(s->article, sizeof s->article, s->config->dir, n);
    return s->article;
}

// More than the rows can find is never announced; one beyond the room would be fetched alone. A
// copy that stands in for the server's article is not asked for.
void nntp_ahead(void *own, uint32_t n)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    if (s->ahead_count < MAXARCHIVES && !nntp_owed_stands_in(s, n))
        s->ahead[s->ahead_count++] = n;
}

// An announced article is taken from the pipeline, the replies before it read first (and kept
// for their own fetch); any other, asked for when the selection falls back to an older article,
// is asked for alone once every reply in flight is in.
int nntp_fetch(void *own, uint32_t n, char *archive)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    if (nntp_owed_stands_in(s, n))
        return nntp_owed_judge(s, n, archive);
    if (!s->ahead_sent)
        nntp_send_all(s, "ARTICLE", s->ahead, s->ahead_count);
    s->ahead_sent = 1;
    int result = -1;
    for (unsigned k = 0; k < s->ahead_count && result < 0; ++k) {
        if (s->ahead[k] != n)
            continue;
        while (s->ahead_read <= k)
            read_ahead(s);
        snprintf(archive, LINESIZE, "%s", s->ahead_archive[k]);
        result = s->ahead_result[k];
    }
    if (result < 0) {
        while (s->ahead_read < s->ahead_count)
            read_ahead(s);
        char command[LINESIZE];
        char digits[PLAIN_SIZE];
        snprintf(command, sizeof command, "ARTICLE %s", plain_number(n, digits));
        result = take_article(s, n, nntp_ask(s, command, command), archive);
    }
    // An article gone since the listing may have its copy in /dir from an earlier fetch, which
    // no batch file has archived yet, as it lies above the last number.
    if (result == GONE)
        return nntp_owed_judge(s, n, archive);
    if (result == TOO_LARGE)
        fprintf(stderr, "%s: article \"%s\" is larger than /maxarticle=%u kilobytes; passed over\n", PROGRAM_NAME,
                nntp_path(s, n), static_cast<unsigned>(s->config->maxarticle));
    return result;
}

// The articles are all in by now (any asked for ahead and never taken are read first), so a
// server that drops the line here loses nothing.
void nntp_finish(void *own)
{
    nntp_session *s = static_cast<nntp_session *>(own);
    while (s->ahead_sent && s->ahead_read < s->ahead_count)
        read_ahead(s);
    nntp_set_step(s, "QUIT");
    nntp_start_reply_clock(s);
    char buf[] = "QUIT\r\n";
    if (net_send(buf, sizeof buf - 1) == 0) {
        char reply[64];
        net_receive(reply, sizeof reply);
    }
    net_close();
}
