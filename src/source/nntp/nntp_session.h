// The NNTP session that the news server source's files share: its one struct, and what each
// file offers the others. The connection and its line reader (nntp_line_sockets.cpp), the commands
// and their replies up to the group selected (nntp_command_sockets.cpp), the login and its auth
// file (nntp_login_sockets.cpp), the listings (nntp_list_sockets.cpp), the judging of articles by their
// lines (nntp_judge_sockets.cpp), and the fetch and the goodbye (nntp_fetch_sockets.cpp);
// nntp_source_sockets.cpp makes them an article source. Every function takes
// the session and stops the run on a failure, naming the step under way.
#ifndef ARTSIFT_SOURCE_NNTP_NNTP_SESSION_H
#define ARTSIFT_SOURCE_NNTP_NNTP_SESSION_H

#include "common/decimal.h"
#include "common/sizes.h"
#include "config/settings.h"
#include "platform/text_file.h"
#include "select/article_source.h"
#include "select/header.h"
#include "source/nntp/nntp_reply.h"

#include <stddef.h>
#include <stdint.h>

enum {
    NNTP_REPLY_LINE = 8192,  // the longest line the server may send outside an article's body
    NNTP_IN_SIZE = 4096,     // bytes received at a time
    NNTP_SHOWN = 160,        // bytes of a reply shown in a message
    NNTP_JUDGE_ROOM = 1024,  // articles listed at a time, each of which may need its lines read,
                             // and so the HEAD or BODY commands in flight at most
    NNTP_MATCH_ROOM = 1024   // the newest articles kept that were listed with an archive a row asks for
};

extern const char NNTP_ARCHIVE_HEADER[];  // "Archive-name"

struct nntp_session {
    const run_settings *config;
    char host[SERVERSIZE];
    unsigned port;
    uint32_t first_wanted;  // the lowest number the listing asks for

    char in[NNTP_IN_SIZE];  // what was received and not yet read
    size_t in_at, in_len;
    char line[NNTP_REPLY_LINE];  // the line just read, without its line end
    size_t line_len;
    int line_whole;  // 0 for a piece of a long body line that goes on
    int held_cr;     // a piece ended in a CR, which may start the line end

    char step[LINESIZE];  // the step under way, as messages name it
    char user[LINESIZE];
    char password[LINESIZE];
    unsigned caps;  // the CAP_ bits of the server's capabilities
    int caps_known;

    char where[SERVERSIZE + GROUPSIZE + 32];
    char report_dir[PATHSIZE];
    char report[PATHSIZE + PLAIN_SIZE];
    char article[PATHSIZE + PLAIN_SIZE];
    char value[LINESIZE];
    text_file *writing;  // the article being fetched, dropped when the run stops
    char batch[NNTP_JUDGE_ROOM * 20];  // the pipelined commands, "ARTICLE 4294967295" and CR LF at most

    // The articles the selection will fetch (nntp_ahead), in its order, their ARTICLE commands
    // pipelined, all sent at the first fetch (`ahead_sent` 1 then): `ahead_read` of the replies
    // read, each with what the fetch returns for it and the Archive-name word it gave.
    uint32_t ahead[MAXARCHIVES];
    signed char ahead_result[MAXARCHIVES];
    char ahead_archive[MAXARCHIVES][LINESIZE];
    unsigned ahead_count, ahead_sent, ahead_read;

    // The articles of the listing under way that the header command could not judge, in rising
    // order, with the lines of each judged already (its header's, read by HEAD).
    uint32_t judged[NNTP_JUDGE_ROOM];
    unsigned char judged_lines[NNTP_JUDGE_ROOM];
    unsigned judged_count;
    line_judge judge;

    // The newest articles listed with an archive a row asks for, each with the fold of its
    // archive (nntp_fold), for a row whose fetched article has changed.
    uint32_t matched[NNTP_MATCH_ROOM];
    uint32_t matched_fold[NNTP_MATCH_ROOM];
    unsigned matched_count;
};

// Returns a number that the Archive-name `archive` gives in either case: equal for names equal
// but for case, and seldom equal for others.
uint32_t nntp_fold(const char *archive);

// Stops the run with the step under way and `reason`.
[[noreturn]] void nntp_fail(nntp_session *s, const char *reason);

// Stops the run with the line just read, quoted with its control bytes shown as '?', after `what`.
[[noreturn]] void nntp_fail_with_line(nntp_session *s, const char *what);

// Names the step under way.
void nntp_set_step(nntp_session *s, const char *text);

// Reads the next line into s->line, without its line end (LF, or CR LF). With `pieces`, a line
// longer than the buffer comes in pieces, each but the last with line_whole 0; without, such a
// line is a garbled reply.
void nntp_read_line(nntp_session *s, int pieces);

// Reads the next line of a multi-line block into s->line, its leading dot undone; returns 0, or
// 1 at the block's end.
int nntp_block_line(nntp_session *s);

// Reads the next line of an article's block, or the next piece of a long one (s->line_whole 0
// for a piece that the line goes on after); returns 1 at the block's end, else 0 with the text,
// its leading dot undone where a line starts, in `*text` and `*len`. `*at_start` says whether
// the piece starts a line, and is 1 before the block's first.
int nntp_article_piece(nntp_session *s, int *at_start, const char **text, size_t *len);

// Sends the `len` bytes at `data`.
void nntp_send(nntp_session *s, const char *data, size_t len);

// Sends the command `text`, named `name` in messages, and returns the status of its reply.
int nntp_ask(nntp_session *s, const char *text, const char *name);

// Sends `text` and stops the run unless the reply has the status `want` (or `also`, when not 0).
void nntp_require(nntp_session *s, const char *text, int want, int also = 0);

// Reads a reply's status line; returns its status.
int nntp_read_reply(nntp_session *s);

// Checks that the 22x reply just read names the article `n` that was asked for.
void nntp_check_reply_number(nntp_session *s, uint32_t n);

// Opens the session up to the group selected; returns the range the listing asks for, empty
// (low above high) when there is nothing from s->first_wanted on.
nntp_group_range nntp_open_session(nntp_session *s);

// Reads the user name and the password from the auth file, which others may not read.
void nntp_read_auth(nntp_session *s);

// Logs in with AUTHINFO USER and PASS, then forgets the password.
void nntp_log_in(nntp_session *s);

// Hands article `n` with its Archive-name (`len` bytes at `text`) to the listing `to`.
void nntp_hand_on(nntp_session *s, const article_listing *to, uint32_t n, const char *text, size_t len);

// Sends `verb` for each of the `count` articles of `list` (at most NNTP_JUDGE_ROOM), all before
// any reply is read, so that they take one round trip.
void nntp_send_all(nntp_session *s, const char *verb, const uint32_t *list, unsigned count);

// Reads the header of every article in s->judged with HEAD, pipelined (nntp_send_all), and
// hands on each one that its header settles (the line among its first HEADERLINES lines, or a
// header of HEADERLINES lines or more without it); keeps the rest in s->judged, with the lines
// their headers took. An article the server says is not there is passed over.
void nntp_judge_heads(nntp_session *s, const article_listing *to);

// Reads the body of every article in s->judged with BODY, pipelined (nntp_send_all), and
// hands on each one as its lines up to HEADERLINES, after its header's, judge it; then empties
// s->judged. An article the server says is not there is passed over.
void nntp_judge_bodies(nntp_session *s, const article_listing *to);

// The article source's methods, `own` being the session.
int nntp_list(void *own, uint32_t above, const article_listing *to);
const char *nntp_path(void *own, uint32_t n);
int nntp_fetch(void *own, uint32_t n, char *archive);
uint32_t nntp_earlier(void *own, uint32_t n, const char *archive);
void nntp_finish(void *own);
void nntp_ahead(void *own, uint32_t n);

#endif
