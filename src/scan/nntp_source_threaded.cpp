// The news server source on the hosts with a network (POSIX and Windows): one NNTP session from
// the listing to the last fetch. The session greets, asks the server's capabilities, switches it
// to reading, starts TLS and logs in when asked, selects the group, and asks the Archive-name of
// every article above the last number up to the group's high mark in as few round trips as the
// server allows: one HDR or XHDR, else one OVER when the overview keeps the header, else HEAD per
// article with a window of commands in flight. Articles above the high mark are left to the
// next run. Lines are read into a fixed buffer; a longer line is a garbled reply, except in an
// article's body, where it is written through in pieces. Every number the server sends must lie
// in the range asked and rise; an article is written under the number that was asked for,
// never a name from the server.
#include "scan/nntp_source.h"
#include "common/article_path.h"
#include "common/decimal.h"
#include "common/server_address.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/host_file.h"
#include "platform/net.h"
#include "platform/private_file.h"
#include "platform/text_file.h"
#include "scan/dirscan.h"
#include "scan/nntp_reply.h"

#include <stdio.h>
#include <string.h>

namespace {

enum {
    REPLY_LINE = 8192,  // the longest line the server may send outside an article's body
    IN_SIZE = 4096,     // bytes received at a time
    SHOWN = 160,        // bytes of a reply shown in a message
    WINDOW = 16         // HEAD commands in flight at a time
};

const char ARCHIVE_HEADER[] = "Archive-name";

char host[SERVERSIZE];
unsigned port = 0;
uint32_t first_wanted = 1;  // the lowest number the listing asks for

char in[IN_SIZE];
size_t in_at = 0, in_len = 0;
char line[REPLY_LINE];
size_t line_len = 0;
int line_whole = 1;  // 0 for a piece of a long body line that goes on
int held_cr = 0;     // a piece ended in a CR, which may start the line end

char step[LINESIZE];  // the step under way, as messages name it
char user[LINESIZE];
char password[LINESIZE];
unsigned caps = 0;
int caps_known = 0;

char report_dir[PATHSIZE];
char report[PATHSIZE + PLAIN_SIZE];
char article[PATHSIZE + PLAIN_SIZE];
char value[LINESIZE];
text_file *writing = nullptr;  // the article being fetched, dropped when the run stops

// Stops the run with the step under way and `reason`.
[[noreturn]] void fail(const char *reason)
{
    if (writing != nullptr)
        text_discard(writing);
    net_close();
    stop_run(1, "news server \"%s\": %s: %s\n", settings.server, step, reason);
}

// Stops the run with the line just read, quoted with its control bytes shown as '?', after `what`.
[[noreturn]] void fail_with_line(const char *what)
{
    char shown[SHOWN + 4];
    size_t n = 0;
    for (size_t i = 0; i < line_len && n < SHOWN; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        shown[n++] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    if (line_len > SHOWN) {
        memcpy(shown + n, "...", 3);
        n += 3;
    }
    shown[n] = '\0';
    char reason[SHOWN + 64];
    if (what[0] == '\0')
        snprintf(reason, sizeof reason, "%s", shown);
    else
        snprintf(reason, sizeof reason, "%s: \"%s\"", what, shown);
    fail(reason);
}

void set_step(const char *text)
{
    snprintf(step, sizeof step, "%s", text);
}

// Receives what the server has sent next; stops the run when it has closed or failed.
void fill()
{
    long got = net_receive(in, sizeof in);
    if (got < 0)
        fail(net_error());
    if (got == 0)
        fail("the server closed the connection");
    in_at = 0;
    in_len = static_cast<size_t>(got);
}

// Reads the next line into `line`, without its line end (LF, or CR LF). With `pieces`, a line
// longer than the buffer comes in pieces, each but the last with line_whole 0; without, such a
// line is a garbled reply.
void read_line(int pieces)
{
    line_len = 0;
    if (held_cr) {
        line[line_len++] = '\r';
        held_cr = 0;
    }
    for (;;) {
        if (in_at == in_len)
            fill();
        char c = in[in_at];
        if (c == '\n') {
            ++in_at;
            if (line_len > 0 && line[line_len - 1] == '\r')
                --line_len;
            line_whole = 1;
            return;
        }
        if (line_len == sizeof line) {
            if (!pieces) {
                char what[64];
                snprintf(what, sizeof what, "garbled reply: a line longer than %u bytes",
                         static_cast<unsigned>(sizeof line - 1));
                line_len = SHOWN + 1;
                fail_with_line(what);
            }
            if (line[line_len - 1] == '\r') {
                --line_len;
                held_cr = 1;
            }
            line_whole = 0;
            return;
        }
        line[line_len++] = c;
        ++in_at;
    }
}

// Sends the command `text` with its line end.
void send_command(const char *text)
{
    char buf[LINESIZE + 32];
    int n = snprintf(buf, sizeof buf, "%s\r\n", text);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
        fail("the command is too long to send");
    if (net_send(buf, static_cast<size_t>(n)) < 0)
        fail(net_error());
}

// Reads a reply's status line; returns its status, stopping the run on a garbled one.
int read_reply()
{
    read_line(0);
    int status = reply_status(line, line_len);
    if (status < 0)
        fail_with_line("garbled reply");
    return status;
}

// Sends the command `text`, named `name` in messages, and returns the status of its reply.
int ask(const char *text, const char *name)
{
    set_step(name);
    send_command(text);
    return read_reply();
}

// Sends `text` and stops the run unless the reply has the status `want` (or `also`, when not 0).
void require(const char *text, int want, int also = 0)
{
    int status = ask(text, text);
    if (status != want && (also == 0 || status != also))
        fail_with_line("");
}

// Reads the next line of a multi-line block into `line`, its leading dot undone; returns 0, or 1
// at the block's end.
int block_line()
{
    read_line(0);
    if (is_block_end(line, line_len))
        return 1;
    size_t len = line_len;
    const char *from = undo_dot(line, &len);
    if (from != line) {
        memmove(line, from, len);
        line_len = len;
    }
    return 0;
}

// Asks the server's capabilities afresh; a server from before them (500) is asked nothing of
// them, and the commands are tried instead.
void read_capabilities()
{
    caps = 0;
    caps_known = 0;
    int status = ask("CAPABILITIES", "CAPABILITIES");
    if (status == 500 || status == 501)
        return;
    if (status != 101)
        fail_with_line("");
    while (block_line() == 0)
        caps |= capability_bits(line, line_len);
    caps_known = 1;
}

// Logs in with AUTHINFO USER and PASS. The password is sent, never shown: the step that sends it
// is named without it.
void log_in()
{
    char command[LINESIZE + 16];
    snprintf(command, sizeof command, "AUTHINFO USER %s", user);
    int status = ask(command, "AUTHINFO USER");
    if (status == 281)
        return;
    if (status != 381)
        fail_with_line("");
    snprintf(command, sizeof command, "AUTHINFO PASS %s", password);
    status = ask(command, "AUTHINFO PASS");
    memset(command, 0, sizeof command);
    memset(password, 0, sizeof password);
    if (status != 281)
        fail_with_line("");
}

// Opens the session up to the group selected; returns the range the listing asks for, empty
// (first above high) when there is nothing above the last number.
group_range open_session()
{
    set_step("connect");
    const int implicit = settings.tls == TLS_IMPLICIT;
    const char *ca_file = settings.cafile[0] != '\0' ? settings.cafile : nullptr;
    if (port == 0)
        port = implicit ? 563 : 119;
    if (net_connect(host, port, implicit ? NET_TLS : NET_PLAIN, settings.timeout, ca_file) < 0)
        fail(net_error());
    set_step("greeting");
    int status = read_reply();
    if (status != 200 && status != 201)
        fail_with_line("");
    read_capabilities();
    // A server that keeps the reading commands behind MODE READER says so, or has no list.
    if (!caps_known || ((caps & CAP_MODE_READER) != 0 && (caps & CAP_READER) == 0)) {
        require("MODE READER", 200, 201);
        if (caps_known)
            read_capabilities();
    }
    if (settings.tls == TLS_STARTTLS) {
        require("STARTTLS", 382);
        if (net_start_tls(host, ca_file) < 0)
            fail(net_error());
        read_capabilities();
    }
    if (settings.auth[0] != '\0') {
        log_in();
        if (caps_known)
            read_capabilities();
    }
    char command[GROUPSIZE + 8];
    snprintf(command, sizeof command, "GROUP %s", settings.group);
    require(command, 211);
    group_range range;
    if (group_numbers(line, line_len, &range) < 0)
        fail_with_line("garbled reply");
    if (range.count == 0 || range.low > range.high) {
        range.low = 1;
        range.high = 0;
        return range;
    }
    if (range.low < first_wanted)
        range.low = first_wanted;
    return range;
}

// Checks the number `n` of a data line against the range asked and the number before it.
void check_number(uint32_t n, const group_range &range, uint32_t *before)
{
    if (n < range.low || n > range.high || (*before != 0 && n <= *before))
        fail_with_line("garbled reply: an article number out of order or out of the range asked");
    *before = n;
}

// Hands article `n` with its Archive-name (`len` bytes at `text`) to the selection.
void hand_on(article_listed listed, uint32_t n, const char *text, size_t len)
{
    if (len >= sizeof value)
        len = sizeof value - 1;
    memcpy(value, text, len);
    value[len] = '\0';
    char digits[PLAIN_SIZE];
    const char *name = plain_number(n, digits);
    article_path(report, sizeof report, report_dir, n);
    listed(name, report, value);
}

// Reads the data block of HDR, XHDR or OVER, the Archive-name in field `field` of an OVER line
// (0 for HDR and XHDR, whose value is all the line's rest), with its header name when `full`.
void read_header_block(article_listed listed, const group_range &range, unsigned field, int full)
{
    uint32_t before = 0;
    while (block_line() == 0) {
        uint32_t n;
        const char *rest;
        size_t rest_len;
        if (data_line_number(line, line_len, &n, &rest, &rest_len) < 0)
            fail_with_line("garbled reply");
        check_number(n, range, &before);
        if (field != 0) {
            if (overview_field(rest, rest_len, field, &rest, &rest_len) < 0)
                fail_with_line("garbled reply: an overview line without the Archive-name field");
            if (full && rest_len != 0) {
                size_t value_len;
                const char *v = header_value(rest, rest_len, ARCHIVE_HEADER, &value_len);
                rest = v != nullptr ? v : rest + rest_len;
                rest_len = v != nullptr ? value_len : 0;
            }
        }
        hand_on(listed, n, rest, rest_len);
    }
}

// Returns the field of the OVER lines that holds Archive-name, as LIST OVERVIEW.FMT gives it,
// with `*full` 1 when the field holds the header's name too; 0 when the overview lacks it.
unsigned overview_archive_field(int *full)
{
    int status = ask("LIST OVERVIEW.FMT", "LIST OVERVIEW.FMT");
    if (status != 215)
        return 0;
    unsigned index = 0, found = 0;
    while (block_line() == 0) {
        ++index;
        int is_full;
        if (found == 0 && overview_names(line, line_len, ARCHIVE_HEADER, &is_full)) {
            found = index;
            *full = is_full;
        }
    }
    return found;
}

// Sends HEAD for the numbers from `*next` up to the range's high mark, at most `count` of them.
void send_heads(uint32_t *next, const group_range &range, unsigned count)
{
    char batch[WINDOW * 20];
    size_t len = 0;
    for (; count > 0 && *next <= range.high && *next != 0; --count, ++*next) {
        char digits[PLAIN_SIZE];
        int n = snprintf(batch + len, sizeof batch - len, "HEAD %s\r\n", plain_number(*next, digits));
        len += static_cast<size_t>(n);
    }
    if (len > 0 && net_send(batch, len) < 0)
        fail(net_error());
}

// Checks that a 22x reply names the article `n` that was asked for.
void check_reply_number(uint32_t n)
{
    uint32_t named;
    const char *rest;
    size_t rest_len;
    if (line_len < 4 || data_line_number(line + 4, line_len - 4, &named, &rest, &rest_len) < 0 || named != n)
        fail_with_line("garbled reply: not the article asked for");
}

// Asks HEAD of every article in the range, WINDOW commands in flight, the replies read in order;
// an article the server says is not there (423) is passed over.
void list_by_head(article_listed listed, const group_range &range)
{
    uint32_t next = range.low;
    send_heads(&next, range, WINDOW);
    for (uint32_t n = range.low; n <= range.high && n != 0; ++n) {
        char digits[PLAIN_SIZE];
        snprintf(step, sizeof step, "HEAD %s", plain_number(n, digits));
        int status = read_reply();
        send_heads(&next, range, 1);
        if (status == 423)
            continue;
        if (status != 221)
            fail_with_line("");
        check_reply_number(n);
        int found = 0;
        while (block_line() == 0) {
            size_t len;
            const char *v = found ? nullptr : header_value(line, line_len, ARCHIVE_HEADER, &len);
            if (v != nullptr) {
                found = 1;
                hand_on(listed, n, v, len);
            }
        }
        if (!found)
            hand_on(listed, n, "", 0);
    }
}

// Lists the range with the best command the server offers: HDR when advertised, else XHDR, else
// OVER when the overview keeps Archive-name, else HEAD per article.
void list_range(article_listed listed, const group_range &range)
{
    char command[LINESIZE];
    char digits_low[PLAIN_SIZE], digits_high[PLAIN_SIZE];
    const char *low = plain_number(range.low, digits_low);
    const char *high = plain_number(range.high, digits_high);
    if ((caps & CAP_HDR) != 0) {
        snprintf(command, sizeof command, "HDR %s %s-%s", ARCHIVE_HEADER, low, high);
        require(command, 225);
        read_header_block(listed, range, 0, 0);
        return;
    }
    snprintf(command, sizeof command, "XHDR %s %s-%s", ARCHIVE_HEADER, low, high);
    int status = ask(command, command);
    if (status == 221) {
        read_header_block(listed, range, 0, 0);
        return;
    }
    if (status != 500 && status != 501)
        fail_with_line("");
    if ((caps & CAP_OVER) != 0) {
        int full = 0;
        unsigned field = overview_archive_field(&full);
        if (field != 0) {
            snprintf(command, sizeof command, "OVER %s-%s", low, high);
            require(command, 224);
            read_header_block(listed, range, field, full);
            return;
        }
    }
    list_by_head(listed, range);
}

int list_group(uint32_t above, article_listed listed, article_wanted)
{
    first_wanted = above + 1 != 0 ? above + 1 : above;
    group_range range = open_session();
    if (range.low <= range.high)
        list_range(listed, range);
    return 0;
}

// Every article is listed whole, so none is looked up by number, opened or aged.
const char *look_up(uint32_t n)
{
    article_path(report, sizeof report, report_dir, n);
    return report;
}

text_file *open_article(uint32_t, int *unreadable)
{
    *unreadable = 0;
    return nullptr;
}

int article_age(uint32_t, long *)
{
    return -1;
}

const char *path_of(uint32_t n)
{
    article_path(article, sizeof article, settings.dir, n);
    return article;
}

// Writes the line just read, or the piece of it, to the article being fetched.
void write_through(const char *text, size_t len)
{
    if (text_write(writing, text, len) < 0)
        fail("cannot write the article into /dir");
}

// Fetches article `n` whole into its file in /dir, with the host's line ends and its leading
// dots undone; returns 0, or 1 when the server says it has gone.
int fetch_article(uint32_t n)
{
    char command[LINESIZE];
    char digits[PLAIN_SIZE];
    snprintf(command, sizeof command, "ARTICLE %s", plain_number(n, digits));
    int status = ask(command, command);
    if (status == 423 || status == 430)
        return 1;
    if (status != 220)
        fail_with_line("");
    check_reply_number(n);
    writing = text_open(path_of(n), "wb");
    if (writing == nullptr)
        fail("cannot write the article into /dir");
    const size_t end_len = strlen(host_line_end);
    int at_start = 1;
    for (;;) {
        read_line(1);
        const char *text = line;
        size_t len = line_len;
        if (at_start) {
            if (line_whole && is_block_end(line, line_len))
                break;
            text = undo_dot(line, &len);
        }
        write_through(text, len);
        if (line_whole)
            write_through(host_line_end, end_len);
        at_start = line_whole;
    }
    text_file *f = writing;
    writing = nullptr;
    if (text_close(f) < 0)
        fail("cannot write the article into /dir");
    return 0;
}

// Says goodbye; the articles are all in by now, so a server that drops the line here loses nothing.
void finish_session()
{
    set_step("QUIT");
    char buf[] = "QUIT\r\n";
    if (net_send(buf, sizeof buf - 1) == 0) {
        char reply[64];
        net_receive(reply, sizeof reply);
    }
    net_close();
}

// Returns 0 when `text` (read from the auth file into LINESIZE bytes, with its line end, which the
// last line may lack) is a whole line without control bytes, with the line end cut off; else -1.
int auth_line(char *text)
{
    size_t len = strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        text[--len] = '\0';
    else if (len == LINESIZE - 1)
        return -1;
    if (len > 0 && text[len - 1] == '\r')
        text[--len] = '\0';
    for (size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)
            return -1;
    return len > 0 ? 0 : -1;
}

// Reads the user name and the password from the auth file, which others may not read.
void read_auth()
{
    const char *path = settings.auth;
    int others = others_may_use(path);
    if (others < 0)
        stop_run(1, "cannot open auth file \"%s\"\n", path);
    if (others > 0)
        stop_run(1, "auth file \"%s\" may be read by others: let only its owner read it (chmod 600)\n", path);
    text_file *f = text_open(path, "r");
    if (f == nullptr)
        stop_run(1, "cannot open auth file \"%s\"\n", path);
    memset(user, 0, sizeof user);
    memset(password, 0, sizeof password);
    int good = text_gets(user, sizeof user, f) != nullptr && auth_line(user) == 0 &&
               text_gets(password, sizeof password, f) != nullptr && auth_line(password) == 0;
    text_close(f);
    if (!good)
        stop_run(1, "auth file \"%s\" is not two lines, the user name and the password\n", path);
}

article_source nntp = {"", 1, list_group, look_up, open_article, article_age, path_of, fetch_article, finish_session};

}  // namespace

const article_source *nntp_source()
{
    if (split_server(settings.server, host, sizeof host, &port) < 0)
        stop_run(1, "news server \"%s\" is not HOST[:PORT]\n", settings.server);
    if (settings.auth[0] != '\0')
        read_auth();
    if (dirscan_directory(settings.dir, report_dir) < 0)
        snprintf(report_dir, sizeof report_dir, "%s", settings.dir);
    in_at = in_len = 0;
    held_cr = 0;
    nntp.where = settings.dir;
    return &nntp;
}
