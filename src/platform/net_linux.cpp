// Connections to a news server on Linux: one non-blocking TCP socket, every wait on it a poll
// bounded by the connection's timeout (net_wait_posix.cpp), writes that cannot raise SIGPIPE,
// and quick acknowledgement of what the server sends. The steps that the hosts share are in
// net_sockets.cpp; TLS on the socket is in net_tls_linux.cpp.
#include "platform/net.h"
#include "platform/net_fail.h"
#include "platform/net_host.h"
#include "platform/net_tls.h"
#include "platform/net_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

int sock = -1;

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

}  // namespace

int net_host_begin(int)
{
    return 0;
}

long long net_host_clock_ms()
{
    return net_clock_ms();
}

int net_host_look_up(const char *name, const char *service, struct addrinfo **found)
{
    // A stream of either family, to a port given as digits.
    const struct addrinfo hints = {AI_NUMERICSERV, AF_UNSPEC, SOCK_STREAM, 0, 0, nullptr, nullptr, nullptr};
    int r = getaddrinfo(name, service, &hints, found);
    if (r == 0)
        return 0;
    if (r == EAI_NONAME)
        return net_fail("no such host");
    if (r == EAI_SYSTEM)
        return net_fail_errno(errno);
    return net_fail("cannot look the host up (%s)", gai_strerror(r));
}

const struct addrinfo *net_host_next(const struct addrinfo *a)
{
    return a->ai_next;
}

void net_host_free(struct addrinfo *found)
{
    freeaddrinfo(found);
}

int net_host_connect(const struct addrinfo *a, long long deadline)
{
    int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0)
        return net_fail_errno(errno);
    if (prepare(fd) < 0) {
        int error = errno;
        close(fd);
        return net_fail_errno(error);
    }
    sock = fd;
    int r = connect(fd, a->ai_addr, a->ai_addrlen);
    // A connect that a signal interrupts goes on in the background, as one in progress does.
    if (r < 0 && errno != EINPROGRESS && errno != EINTR) {
        int error = errno;
        net_close();
        return net_fail_errno(error);
    }
    if (r < 0) {
        if (net_wait_until(fd, 1, deadline) < 0) {
            net_close();
            return -1;
        }
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0)
            error = errno;
        if (error != 0) {
            net_close();
            return net_fail_errno(error);
        }
    }
    return 0;
}

int net_host_may_start_tls()
{
    if (sock < 0)
        return net_fail("not connected");
    if (net_tls_on())
        return net_fail("TLS is already on");
    return 0;
}

int net_host_start_tls(const char *name, const char *ca_file)
{
    return net_tls_begin(sock, name, ca_file);
}

int net_host_connected()
{
    return sock >= 0;
}

long net_host_send(const char *data, size_t len)
{
    if (net_tls_on())
        return net_tls_send(data, len) < 0 ? -1 : static_cast<long>(len);
    // A server that has gone must fail the send, not raise SIGPIPE.
    ssize_t n = send(sock, data, len, MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<long>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    return net_fail_errno(errno);
}

long net_host_receive(char *buf, size_t size)
{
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
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return NET_HOST_WAIT;
        return net_fail_errno(errno);
    }
}

int net_host_wait(int for_write)
{
    return net_wait(sock, for_write);
}

void net_close()
{
    net_tls_end();
    if (sock >= 0)
        close(sock);
    sock = -1;
}
