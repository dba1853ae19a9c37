// Test support: a scripted news server on the loopback, for runs of the program against a server
// that does on demand what a real one will not: drop the connection at a given step, answer with
// garbage, a huge line or a wrong number, trickle, or never answer at all. It serves one
// connection in a child process, following a table of the commands it expects and the replies it
// sends; given an identity, it starts TLS where the script says, as a server does for STARTTLS.
// Beside it, the replies that scripts send: articles, heads and bodies as the wire carries them.
#ifndef ARTSIFT_TESTS_NNTP_SERVER_H
#define ARTSIFT_TESTS_NNTP_SERVER_H

#include "support/test_certs.h"

#include <string>
#include <vector>

// What the server does in place of a reply.
extern const char DROP[];   // closes the connection; at the end of a reply, after the rest of it
extern const char HANG[];   // sends nothing more, and waits for the client to go
// At the end of a reply: once the rest of it is sent, the server's side of a TLS handshake, with
// the identity the server was given; the rest of the session goes over TLS.
extern const char START_TLS[];
// In a reply, after what is sent first: what follows it is sent a byte at a time, a millisecond
// apart, over and over until the client goes, as a server that trickles or never ends its reply.
extern const char FOREVER[];

// A step whose command is PIPELINED is no command: it has the server wait, before it answers
// the next step, until the commands of the next N steps (N being the step's reply, in decimal)
// have all arrived. A client that waits for each reply before it sends the next command never
// sends them, and its wait for the reply ends the run (at /timeout) with the step named.
extern const char PIPELINED[];

// One step of the script: the command expected (its whole line without the line end; "" for
// the greeting, which waits for no command; or PIPELINED), and the bytes sent back (line ends
// included), or DROP or HANG.
struct nntp_step {
    std::string command;
    std::string reply;
};

// The replies of a script. `text` as the server sends it in a block: CR LF line ends, leading
// dots doubled, without the block's end.
std::string on_the_wire(const std::string &text);
// The reply "STATUS N <mN@test>" with `text` as its block, its end included.
std::string numbered_reply(unsigned status, unsigned n, const std::string &text);
// ARTICLE n's reply with the article `text`, and BODY n's with the body `body`.
std::string article_reply(unsigned n, const std::string &text);
std::string body_reply(unsigned n, const std::string &body);
// HEAD n's reply: a Subject line and, unless `archive` is "", an Archive-name line.
std::string head_reply(unsigned n, const std::string &archive);
// The log of a session that went through `steps` to the end, as finish() gives it.
std::string whole_log(const std::vector<nntp_step> &steps);

class nntp_server {
public:
    // Listens on 127.0.0.1 at a port of the system's choice and serves `script` to the first
    // client; a command that is not the one expected is answered "500 unexpected" and noted.
    explicit nntp_server(const std::vector<nntp_step> &script);
    // The same, with the certificate and key of `tls` for the steps that start TLS.
    nntp_server(const std::vector<nntp_step> &script, const test_identity &tls);
    ~nntp_server();
    nntp_server(const nntp_server &) = delete;
    nntp_server &operator=(const nntp_server &) = delete;

    unsigned port() const { return listen_port; }
    // "127.0.0.1:PORT", for /server.
    std::string address() const;

    // Waits for the server to end (after the client has gone) and returns the commands it got,
    // one line each, with "unexpected: " before any that the script did not expect and
    // "missing: " lines for the steps never reached.
    std::string finish();

private:
    nntp_server(const std::vector<nntp_step> &script, const test_identity *tls);
    int listen_fd = -1;
    unsigned listen_port = 0;
    int log_fd = -1;  // the read end of the pipe the child writes its log into
    int pid = -1;
    std::string log;
};

#endif
