// The commands of an NNTP session and their replies, each reply on its own clock from its status
// line on, and the session's opening, which starts the session's clock: the greeting, the
// server's capabilities, the switch to reading, TLS and the login when asked, and the group.
#include "source/nntp/nntp_session.h"
#include "platform/net.h"
#include "platform/net_fail.h"

#include <stdio.h>

namespace {

// Sends the command `text` with its line end.
void send_command(nntp_session *s, const char *text)
{
    char buf[LINESIZE + 32];
    int n = snprintf(buf, sizeof buf, "%s\r\n", text);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
        nntp_fail(s, "the command is too long to send");
    nntp_send(s, buf, static_cast<size_t>(n));
}

// Asks the server's capabilities afresh; a server from before them (500) is asked nothing of
// them, and the commands are tried instead.
void read_capabilities(nntp_session *s)
{
    s->caps = 0;
    s->caps_known = 0;
    int status = nntp_ask(s, "CAPABILITIES", "CAPABILITIES");
    if (status == 500 || status == 501)
        return;
    if (status != 101)
        nntp_fail_with_line(s, "");
    while (nntp_block_line(s) == 0)
        s->caps |= nntp_capability_bits(s->line, s->line_len);
    s->caps_known = 1;
}

// Stops the run with the connection's failure; a certificate that chains to no CA trusted says
// where the CA may be named.
[[noreturn]] void fail_connection(nntp_session *s)
{
    if (net_last_fault() != NET_FAULT_UNTRUSTED)
        nntp_fail(s, net_error());
    char reason[PATHSIZE + 256];
    if (s->config->cafile[0] == '\0')
        snprintf(reason, sizeof reason,
                 "%s: its CA is not in the system's store; name the CA's certificate (a PEM file) with /cafile",
                 net_error());
    else
        snprintf(reason, sizeof reason,
                 "%s: its CA is not in /cafile \"%s\"; name the CA's certificate (a PEM file) there", net_error(),
                 s->config->cafile);
    nntp_fail(s, reason);
}

}  // namespace

int nntp_read_reply(nntp_session *s)
{
    nntp_start_reply_clock(s);
    nntp_read_line(s, 0);
    int status = nntp_status(s->line, s->line_len);
    if (status < 0)
        nntp_fail_with_line(s, "garbled reply");
    // A server that wants a login says so to any command; without /auth there is none to give.
    if (status == 480 && s->config->auth[0] == '\0')
        nntp_fail_with_line(s, "", "the server wants a login: give /auth a file of the user name and the password");
    return status;
}

int nntp_ask(nntp_session *s, const char *text, const char *name)
{
    nntp_set_step(s, name);
    send_command(s, text);
    return nntp_read_reply(s);
}

void nntp_require(nntp_session *s, const char *text, int want, int also)
{
    int status = nntp_ask(s, text, text);
    if (status != want && (also == 0 || status != also))
        nntp_fail_with_line(s, "");
}

void nntp_check_reply_number(nntp_session *s, uint32_t n)
{
    uint32_t named;
    const char *rest;
    size_t rest_len;
    if (s->line_len < 4 || nntp_data_line_number(s->line + 4, s->line_len - 4, &named, &rest, &rest_len) < 0 ||
        named != n)
        nntp_fail_with_line(s, "garbled reply: not the article asked for");
}

nntp_group_range nntp_open_session(nntp_session *s)
{
    const run_settings *config = s->config;
    nntp_set_step(s, "connect");
    const int implicit = config->tls == TLS_IMPLICIT;
    const char *ca_file = config->cafile[0] != '\0' ? config->cafile : nullptr;
    if (s->port == 0)
        s->port = implicit ? 563 : 119;
    // The TLS handshake of an implicit TLS is held to a reply's bound, as the one after STARTTLS is.
    nntp_start_session_clock(s);
    nntp_start_reply_clock(s);
    if (net_connect(s->host, s->port, implicit ? NET_TLS : NET_PLAIN, config->timeout, ca_file) < 0)
        fail_connection(s);
    nntp_set_step(s, "greeting");
    int status = nntp_read_reply(s);
    if (status != 200 && status != 201)
        nntp_fail_with_line(s, "");
    read_capabilities(s);
    // A server that keeps the reading commands behind MODE READER says so, or has no list.
    if (!s->caps_known || ((s->caps & CAP_MODE_READER) != 0 && (s->caps & CAP_READER) == 0)) {
        nntp_require(s, "MODE READER", 200, 201);
        if (s->caps_known)
            read_capabilities(s);
    }
    if (config->tls == TLS_STARTTLS) {
        nntp_require(s, "STARTTLS", 382);
        if (net_start_tls(s->host, ca_file) < 0)
            fail_connection(s);
        read_capabilities(s);
    }
    if (config->auth[0] != '\0') {
        nntp_log_in(s);
        if (s->caps_known)
            read_capabilities(s);
    }
    char command[GROUPSIZE + 8];
    snprintf(command, sizeof command, "GROUP %s", config->group);
    nntp_require(s, command, 211);
    nntp_group_range range;
    if (nntp_group_numbers(s->line, s->line_len, &range) < 0)
        nntp_fail_with_line(s, "garbled reply");
    s->group_high = range.high;
    if (range.count == 0 || range.low > range.high) {
        range.low = 1;
        range.high = 0;
        return range;
    }
    if (range.low < s->first_wanted)
        range.low = s->first_wanted;
    return range;
}
