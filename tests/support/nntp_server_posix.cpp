// The scripted news server: a forked child that accepts one connection on a loopback socket
// bound before the fork (so the port is known at once), reads the client's commands line by line
// and answers each from the script, writing what it got into a pipe for the test to check.
#include "support/nntp_server.h"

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
const char PIPELINED[] = "\x01pipelined";

namespace {

void send_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Reads one line from `fd` through `buffer`; returns false when the client has gone first.
bool read_command(int fd, std::string &buffer, std::string &line)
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
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Reads from `fd` into `buffer` until it holds `count` whole lines; returns false when the client
// has gone first.
bool await_lines(int fd, std::string &buffer, size_t count)
{
    for (;;) {
        size_t lines = 0;
        for (char c : buffer)
            lines += c == '\n';
        if (lines >= count)
            return true;
        char chunk[4096];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// The child's whole life: serves the script to one client and writes its log to `log`.
[[noreturn]] void serve(int listen_fd, int log, const std::vector<nntp_step> &script)
{
    std::string notes;
    int fd = accept(listen_fd, nullptr, nullptr);
    close(listen_fd);
    std::string buffer, line;
    size_t i = 0;
    bool hung = false;
    for (; fd >= 0 && i < script.size(); ++i) {
        const nntp_step &step = script[i];
        if (step.command == PIPELINED) {
            if (!await_lines(fd, buffer, std::stoul(step.reply)))
                break;
            continue;
        }
        if (!step.command.empty()) {
            if (!read_command(fd, buffer, line))
                break;
            notes += (line == step.command ? "" : "unexpected: ") + line + "\n";
            if (line != step.command) {
                send_all(fd, "500 unexpected\r\n");
                continue;
            }
        }
        // A reply that ends in DROP is sent as far as the mark, then the connection is closed.
        const std::string &reply = step.reply;
        size_t mark = reply.size() >= sizeof DROP - 1 ? reply.size() - (sizeof DROP - 1) : 0;
        bool drops = reply.size() >= sizeof DROP - 1 && reply.compare(mark, std::string::npos, DROP) == 0;
        if (drops || reply == HANG) {
            if (drops)
                send_all(fd, reply.substr(0, mark));
            hung = !drops;
            ++i;
            break;
        }
        send_all(fd, reply);
    }
    for (; i < script.size(); ++i)
        if (script[i].command != PIPELINED)
            notes += "missing: " + script[i].command + "\n";
    // What the client sent after the script's end is noted too. A drop is a close of this end
    // only, read on to the client's own close, so that the client always sees the end of the
    // stream and never a reset for commands left unread. A HANG sends nothing until then.
    if (fd >= 0) {
        if (!hung)
            shutdown(fd, SHUT_WR);
        while (read_command(fd, buffer, line))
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

nntp_server::nntp_server(const std::vector<nntp_step> &script)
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
        serve(listen_fd, pipe_fds[1], script);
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
