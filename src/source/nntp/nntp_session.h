// The NNTP session that the news server source's files share: its one struct, and what each
// file offers the others. The connection and its line reader (nntp_line_sockets.cpp), the commands
// and their replies up to the group selected (nntp_command_sockets.cpp), the login and its auth
// file (nntp_login_sockets.cpp), the listings (nntp_list_sockets.cpp), the judging of articles by their
// lines (nntp_judge_sockets.cpp), the copies in /dir that the server no longer gives
// (nntp_owed_sockets.cpp), and the fetch and the goodbye (nntp_fetch_sockets.cpp);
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
    NNTP_MATCH_ROOM = 1024,  // the newest articles kept that were listed with an archive a row asks for
    NNTP_OWED_ROOM = 1024,   // the copies in /dir above the last number kept, the newest
    // The bounds on time, in multiples of /timeout, which bounds each wait: a reply, from the wait
    // for its status line to its last line, and the whole session, from the connection to the
    // last reply. A server that trickles, or whose block never ends, is given up on at them.
    NNTP_REPLY_TIMEOUTS = 10,
    NNTP_SESSION_TIMEOUTS = 600
};

extern const char NNTP_ARCHIVE_HEADER[];  // "Archive-name"

struct nntp_session {
    const run_settings *config;
    char host[SERVERSIZE];
    unsigned port;
    uint32_t first_wanted;  // the lowest number the listing asks for
    uint32_t group_high;    // the group's high mark as GROUP gave it

    char in[NNTP_IN_SIZE];  // what was received and not yet read
    size_t in_at, in_len;
    char line[NNTP_REPLY_LINE];  // the line just read, without its line end
    size_t line_len;
    int line_whole;  // 0 for a piece of a long line that goes on, or a listing line cut
    int held_cr;     // a piece ended in a CR, which may start the line end

    long long session_deadline;  // net_now_ms readings by which the session, and the reply under
    long long reply_deadline;    // way, must end
    char session_bound[64];      // what the messages say when they have passed
    char reply_bound[64];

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

    // The copies in /dir numbered above the last number and at most the group's high mark, in
    // rising order, each with what became of it (nntp_owed_sockets.cpp).
    uint32_t owed[NNTP_OWED_ROOM];
    unsigned char owed_state[NNTP_OWED_ROOM];
    unsigned owed_count;
};

// Returns a number that the Archive-name `archive` gives in either case: equal for names equal
// but for case, and seldom equal for others.
uint32_t nntp_fold(const char *archive);

// Stops the run with the step under way and `reason`.
[[noreturn]] void nntp_fail(nntp_session *s, const char *reason);

// Stops the run with the line just read, quoted with its control bytes shown as '?', after `what`,
// and `then` after it (what to do about it) when not empty.
[[noreturn]] void nntp_fail_with_line(nntp_session *s, const char *what, const char *then = "");

// Names the step under way.
void nntp_set_step(nntp_session *s, const char *text);

// Starts the session's clock: from now on every wait ends by the session's bound as well.
void nntp_start_session_clock(nntp_session *s);

// Starts the clock of a reply: from now on every wait for what the server sends ends by the
// reply's bound as well, until the next reply starts. Sends are held to the session's alone.
void nntp_start_reply_clock(nntp_session *s);

// Reads the next line into s->line, without its line end (LF, or CR LF). With `pieces`, a line
// longer than the buffer comes in pieces, each but the last with line_whole 0; without, such a
// line is a garbled reply.
void nntp_read_line(nntp_session *s, int pieces);

// Reads the next line of a multi-line block into s->line, its leading dot undone; returns 0, or
// 1 at the block's end. A line longer than the buffer is a garbled reply.
int nntp_block_line(nntp_session *s);

// Reads the next line of a listing's block as nntp_block_line does, but a line longer than the
// buffer is read to its end and kept as far as the buffer holds it, with s->line_whole 0.
int nntp_listing_line(nntp_session *s);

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

// Starts the reply's clock and reads its status line; returns its status.
int nntp_read_reply(nntp_session *s);

// Checks that the 22x reply just read names the article `n` that was asked for.
void nntp_check_reply_number(nntp_session *s, uint32_t n);

// Opens the session up to the group selected; returns the range the listing asks for, empty
// (low above high) when there is nothing from s->first_wanted on.
nntp_group_range nntp_open_session(nntp_session *s);

// Reads the user name and the password from the auth file, which others may not read: its two
// lines, or the first line host:user:password for s->host of a password file; stops the run
// with the line named when the file is of neither form.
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

// Notes the copies in /dir numbered above `above` and at most s->group_high, the newest
// NNTP_OWED_ROOM of them (saying so when there are more): articles fetched by an earlier run
// whose batch file has not archived them yet. Returns 0, or -1 when the folder's listing broke
// off (a folder that cannot be listed at all holds none).
int nntp_owed_gather(nntp_session *s, uint32_t above);

// Notes that the server's listing gave article `n`, so that its copy is not judged as well.
void nntp_owed_listed(nntp_session *s, uint32_t n);

// Hands on, judged from its copy by the spool's rule, every copy noted that the server's listing
// did not give (the server has expired or cancelled the article); a copy that cannot be read is
// handed on with no Archive-name, for the selection to open and hold the number below.
void nntp_owed_hand_on(nntp_session *s, const article_listing *to);

// Returns 1 when the copy of article `n` stands in for the server's article, else 0.
int nntp_owed_stands_in(const nntp_session *s, uint32_t n);

// Judges the copy of article `n` in /dir: returns 0 with the first word of its Archive-name in
// `archive` (LINESIZE bytes; "" for none), or 1 when there is no copy that can be read.
int nntp_owed_judge(nntp_session *s, uint32_t n, char *archive);

// The article source's methods, `own` being the session.
text_file *nntp_open(void *own, uint32_t n, int *unreadable);
int nntp_list(void *own, uint32_t above, const article_listing *to);
const char *nntp_path(void *own, uint32_t n);
int nntp_fetch(void *own, uint32_t n, char *archive);
uint32_t nntp_earlier(void *own, uint32_t n, const char *archive);
void nntp_finish(void *own);
void nntp_ahead(void *own, uint32_t n);

#endif
