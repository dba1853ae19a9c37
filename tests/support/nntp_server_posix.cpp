// The scripted news server: a forked child that accepts one connection on a loopback socket
// bound before the fork (so the port is known at once), reads the client's commands line by line
// and answers each from the script, writing what it got into a pipe for the test to check. After
// a reply that ends in START_TLS the rest goes through a GnuTLS server session on the socket.
#include "support/nntp_server.h"

#include <gnutls/gnutls.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

const char DROP[] = "\x01drop";  // also a suffix: the reply up to it is sent first
const char HANG[] = "\x01hang";
const char START_TLS[] = "\x01tls";
const char FOREVER[] = "\x01forever";
const char PIPELINED[] = "\x01pipelined";

namespace {

// The server's end of the connection: the socket, and the TLS session on it once started.
struct server_end {
    int fd;
    gnutls_session_t tls;
    const test_identity *identity;
};

// Sends or receives at most `size` bytes; returns how many, or 0 or less when the client has gone.
long send_some(server_end &end, const char *data, size_t size)
{
    if (end.tls == nullptr)
        return send(end.fd, data, size, MSG_NOSIGNAL);
    long n;
    do
        n = gnutls_record_send(end.tls, data, size);
    while (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED);
    return n;
}

long receive_some(server_end &end, char *data, size_t size)
{
    if (end.tls == nullptr)
        return recv(end.fd, data, size, 0);
    long n;
    do
        n = gnutls_record_recv(end.tls, data, size);
    while (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED);
    return n;
}

void send_all(server_end &end, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        long n = send_some(end, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// The server's side of the handshake, with the identity it was given; returns false when it
// failed (the client then sees the connection close).
bool start_tls(server_end &end)
{
    gnutls_certificate_credentials_t cred;
    if (end.identity == nullptr || gnutls_certificate_allocate_credentials(&cred) < 0)
        return false;
    const test_identity &id = *end.identity;
    gnutls_datum_t cert = {reinterpret_cast<unsigned char *>(const_cast<char *>(id.cert.data())),
                           static_cast<unsigned>(id.cert.size())};
    gnutls_datum_t key = {reinterpret_cast<unsigned char *>(const_cast<char *>(id.key.data())),
                          static_cast<unsigned>(id.key.size())};
    if (gnutls_certificate_set_x509_key_mem(cred, &cert, &key, GNUTLS_X509_FMT_PEM) < 0 ||
        gnutls_init(&end.tls, GNUTLS_SERVER | GNUTLS_NO_SIGNAL) < 0)
        return false;
    gnutls_set_default_priority(end.tls);
    gnutls_credentials_set(end.tls, GNUTLS_CRD_CERTIFICATE, cred);
    gnutls_transport_set_int(end.tls, end.fd);
    gnutls_handshake_set_timeout(end.tls, GNUTLS_DEFAULT_HANDSHAKE_TIMEOUT);
    int r;
    do
        r = gnutls_handshake(end.tls);
    while (r < 0 && !gnutls_error_is_fatal(r));
    return r == 0;
}

// Reads one line from the client through `buffer`; returns false when the client has gone first.
bool read_command(server_end &from, std::string &buffer, std::string &line)
{
    for (;;) {
        size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            buffer.erase(0, end + 1);
            return true;
        }
        char chunk[4096];
        long n = receive_some(from, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Returns 1 when `reply` ends in `mark`, with `*rest` the length before it; else 0.
bool ends_in(const std::string &reply, const char *mark, size_t *rest)
{
    size_t len = strlen(mark);
    if (reply.size() < len || reply.compare(reply.size() - len, std::string::npos, mark) != 0)
        return false;
    *rest = reply.size() - len;
    return true;
}

// Reads from `from` into `buffer` until it holds `count` whole lines; returns false when the client
// has gone first.
bool await_lines(server_end &from, std::string &buffer, size_t count)
{
    for (;;) {
        size_t lines = 0;
        for (char c : buffer)
            lines += c == '\n';
        if (lines >= count)
            return true;
        char chunk[4096];
        long n = receive_some(from, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// The child's whole life: serves the script to one client and writes its log to `log`.
[[noreturn]] void serve(int listen_fd, int log, const std::vector<nntp_step> &script, const test_identity *identity)
{
    std::string notes;
    int fd = accept(listen_fd, nullptr, nullptr);
    close(listen_fd);
    server_end end = {fd, nullptr, identity};
    std::string buffer, line;
    size_t i = 0;
    bool hung = false;
    for (; fd >= 0 && i < script.size(); ++i) {
        const nntp_step &step = script[i];
        if (step.command == PIPELINED) {
            if (!await_lines(end, buffer, std::stoul(step.reply)))
                break;
            continue;
        }
        if (!step.command.empty()) {
            if (!read_command(end, buffer, line))
                break;
            notes += (line == step.command ? "" : "unexpected: ") + line + "\n";
            if (line != step.command) {
                send_all(end, "500 unexpected\r\n");
                continue;
            }
        }
        // A reply that ends in DROP is sent as far as the mark, then the connection is closed.
        const std::string &reply = step.reply;
        const size_t forever = reply.find(FOREVER);
        if (forever != std::string::npos) {
            send_all(end, reply.substr(0, forever));
            const std::string unit = reply.substr(forever + sizeof FOREVER - 1);
            for (size_t at = 0; !unit.empty(); at = (at + 1) % unit.size()) {
                if (send_some(end, unit.data() + at, 1) != 1)
                    break;
                usleep(1000);
            }
            ++i;
            break;
        }
        size_t mark = 0;
        bool drops = ends_in(reply, DROP, &mark);
        if (drops || reply == HANG) {
            if (drops)
                send_all(end, reply.substr(0, mark));
            hung = !drops;
            ++i;
            break;
        }
        if (ends_in(reply, START_TLS, &mark)) {
            send_all(end, reply.substr(0, mark));
            if (!start_tls(end)) {
                notes += "TLS failed\n";
                ++i;
                break;
            }
            continue;
        }
        send_all(end, reply);
    }
    for (; i < script.size(); ++i)
        if (script[i].command != PIPELINED)
            notes += "missing: " + script[i].command + "\n";
    // What the client sent after the script's end is noted too. A drop is a close of this end
    // only, read on to the client's own close, so that the client always sees the end of the
    // stream and never a reset for commands left unread. A HANG sends nothing until then.
    if (fd >= 0) {
        if (!hung) {
            if (end.tls != nullptr)
                gnutls_bye(end.tls, GNUTLS_SHUT_WR);
            shutdown(fd, SHUT_WR);
        }
        while (read_command(end, buffer, line))
            notes += "unexpected: " + line + "\n";
        close(fd);
    }
    size_t done = 0;
    while (done < notes.size()) {
        ssize_t n = write(log, notes.data() + done, notes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    _exit(0);
}

}  // namespace

nntp_server::nntp_server(const std::vector<nntp_step> &script) : nntp_server(script, nullptr) {}

nntp_server::nntp_server(const std::vector<nntp_step> &script, const test_identity &tls) : nntp_server(script, &tls) {}

nntp_server::nntp_server(const std::vector<nntp_step> &script, const test_identity *tls)
{
    listen_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listen_fd, 4) != 0 || getsockname(listen_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        abort();
    listen_port = ntohs(addr.sin_port);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        abort();
    pid = fork();
    if (pid < 0)
        abort();
    if (pid == 0) {
        close(pipe_fds[0]);
        serve(listen_fd, pipe_fds[1], script, tls);
    }
    close(pipe_fds[1]);
    log_fd = pipe_fds[0];
}

nntp_server::~nntp_server()
{
    finish();
}

std::string nntp_server::address() const
{
    return "127.0.0.1:" + std::to_string(listen_port);
}

std::string nntp_server::finish()
{
    if (pid < 0)
        return log;
    // A client that never came leaves the child in accept: a connection of our own that closes
    // at once ends it, as a client that has gone.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(listen_port));
    if (fd >= 0) {
        connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        close(fd);
    }
    char chunk[4096];
    ssize_t n;
    while ((n = read(log_fd, chunk, sizeof chunk)) > 0)
        log.append(chunk, static_cast<size_t>(n));
    close(log_fd);
    close(listen_fd);
    int status;
    waitpid(pid, &status, 0);
    pid = -1;
    return log;
}

std::string on_the_wire(const std::string &text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        out += (line.compare(0, 1, ".") == 0 ? "." : "") + line + "\r\n";
        at = end + 1;
    }
    return out;
}

std::string numbered_reply(unsigned status, unsigned n, const std::string &text)
{
    return std::to_string(status) + " " + std::to_string(n) + " <m" + std::to_string(n) + "@test>\r\n" +
           on_the_wire(text) + ".\r\n";
}

std::string article_reply(unsigned n, const std::string &text)
{
    return numbered_reply(220, n, text);
}

std::string body_reply(unsigned n, const std::string &body)
{
    return numbered_reply(222, n, body);
}

std::string head_reply(unsigned n, const std::string &archive)
{
    return numbered_reply(221, n, "Subject: s\n" + (archive.empty() ? "" : "Archive-name: " + archive + "\n"));
}

std::string whole_log(const std::vector<nntp_step> &steps)
{
    std::string log;
    for (const nntp_step &s : steps)
        if (!s.command.empty() && s.command != PIPELINED)
            log += s.command + "\n";
    return log;
}
