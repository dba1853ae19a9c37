// Connections to a news server on a POSIX host: one non-blocking TCP socket, every wait on it a
// poll bounded by the connection's timeout, and writes that cannot raise SIGPIPE. TLS on the
// socket is in net_tls_linux.cpp.
#include "platform/net.h"
#include "platform/net_host.h"
#include "platform/net_name.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

int sock = -1;
unsigned wait_seconds = 60;
char error_text[200];

long long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// The phrase for a socket error, in the words of a message.
int fail_errno(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return net_host_fail("connection refused");
    case ECONNRESET:
        return net_host_fail("the connection was reset");
    case EPIPE:
        return net_host_fail("the server closed the connection");
    case ETIMEDOUT:
        return net_host_fail("no answer within %u s", wait_seconds);
    case ENETUNREACH:
        return net_host_fail("the network is unreachable");
    case EHOSTUNREACH:
        return net_host_fail("the host is unreachable");
    default:
        return net_host_fail("%s", strerror(error));
    }
}

// Waits for `events` on the socket until `deadline` (a now_ms reading); returns 0, or -1 with
// the reason noted. A signal that ends the poll early does not shorten the wait.
int wait_until(short events, long long deadline)
{
    for (;;) {
        long long left = deadline - now_ms();
        if (left < 0)
            left = 0;
        // A poll waits at most a day at a time, so that any timeout fits its argument.
        if (left > 86400000)
            left = 86400000;
        struct pollfd p;
        p.fd = sock;
        p.events = events;
        p.revents = 0;
        int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0)
            return 0;
        if (n == 0 && now_ms() >= deadline)
            return net_host_fail("no answer within %u s", wait_seconds);
        if (n < 0 && errno != EINTR)
            return fail_errno(errno);
    }
}

// Makes `fd` non-blocking and closed across exec where the socket call could not.
int prepare(int fd)
{
    int fd_flags = fcntl(fd, F_GETFD);
    int fl_flags = fcntl(fd, F_GETFL);
    if (fd_flags < 0 || fl_flags < 0 || fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC) < 0
        || fcntl(fd, F_SETFL, fl_flags | O_NONBLOCK) < 0)
        return -1;
    return 0;
}

// Opens a socket to `a` and connects it by `deadline`; returns 0 with `sock` set, or -1.
int connect_one(const struct addrinfo *a, long long deadline)
{
    int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0)
        return fail_errno(errno);
    if (prepare(fd) < 0) {
        int error = errno;
        close(fd);
        return fail_errno(error);
    }
    sock = fd;
    int r = connect(fd, a->ai_addr, a->ai_addrlen);
    // A connect that a signal interrupts goes on in the background, as one in progress does.
    if (r < 0 && errno != EINPROGRESS && errno != EINTR) {
        int error = errno;
        net_close();
        return fail_errno(error);
    }
    if (r < 0) {
        if (wait_until(POLLOUT, deadline) < 0) {
            net_close();
            return -1;
        }
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0)
            error = errno;
        if (error != 0) {
            net_close();
            return fail_errno(error);
        }
    }
    return 0;
}


// Sends what it can of `data` on the plain socket; returns how many bytes, 0 when it must wait,
// or -1 with the reason noted.
long send_some(const char *data, size_t len)
{
    // A server that has gone must fail the send, not raise SIGPIPE.
    ssize_t n = send(sock, data, len, MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<long>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    return fail_errno(errno);
}

} // namespace

int net_host_fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(error_text, sizeof error_text, format, args);
    va_end(args);
    return -1;
}

int net_host_wait(int for_write)
{
    if (sock < 0)
        return net_host_fail("not connected");
    return wait_until(for_write ? POLLOUT : POLLIN, now_ms() + wait_seconds * 1000LL);
}

int net_available()
{
    return 1;
}

int net_connect(const char *host, unsigned port, int how, unsigned timeout, const char *ca_file)
{
    net_close();
    wait_seconds = timeout;
    long long deadline = now_ms() + timeout * 1000LL;

    char name[256];
    if (net_plain_host(host, name, sizeof name) < 0)
        return net_host_fail("the host name is not valid");
    char service[12];
    snprintf(service, sizeof service, "%u", port);

    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    struct addrinfo *found = nullptr;
    int r = getaddrinfo(name, service, &hints, &found);
    if (r != 0) {
        if (r == EAI_NONAME)
            return net_host_fail("no such host");
        if (r == EAI_SYSTEM)
            return fail_errno(errno);
        return net_host_fail("cannot look the host up (%s)", gai_strerror(r));
    }
    // Each address in turn, as the resolver ordered them, until one answers.
    int result = -1;
    for (const struct addrinfo *a = found; a != nullptr; a = a->ai_next) {
        result = connect_one(a, deadline);
        if (result == 0 || now_ms() >= deadline)
            break;
    }
    freeaddrinfo(found);
    if (result < 0)
        return -1;
    if (how == NET_TLS && net_tls_begin(sock, name, ca_file) < 0) {
        net_close();
        return -1;
    }
    return 0;
}

int net_start_tls(const char *host, const char *ca_file)
{
    if (sock < 0)
        return net_host_fail("not connected");
    if (net_tls_on())
        return net_host_fail("TLS is already on");
    char name[256];
    if (net_plain_host(host, name, sizeof name) < 0)
        return net_host_fail("the host name is not valid");
    return net_tls_begin(sock, name, ca_file);
}

int net_send(const char *data, size_t len)
{
    if (sock < 0)
        return net_host_fail("not connected");
    if (net_tls_on())
        return net_tls_send(data, len);
    while (len > 0) {
        long n = send_some(data, len);
        if (n < 0)
            return -1;
        if (n == 0) {
            if (net_host_wait(1) < 0)
                return -1;
            continue;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

long net_receive(char *buf, size_t size)
{
    if (sock < 0)
        return net_host_fail("not connected");
    // A server that writes a reply in pieces waits for each piece's acknowledgement before the
    // next, and the kernel would hold it back some 40 ms: acknowledge at once. Linux falls back
    // to holding it after a while, so this is said again before every read.
    int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    if (net_tls_on())
        return net_tls_receive(buf, size);
    for (;;) {
        ssize_t n = recv(sock, buf, size, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fail_errno(errno);
        if (net_host_wait(0) < 0)
            return -1;
    }
}

void net_close()
{
    net_tls_end();
    if (sock >= 0)
        close(sock);
    sock = -1;
}

const char *net_error()
{
    return error_text;
}
