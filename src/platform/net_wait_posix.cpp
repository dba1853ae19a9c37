// The waits of a POSIX host's connection, its clock, and the words for its socket errors: a poll
// that a signal does not cut short, bounded by the connection's timeout and its deadline.
#include "platform/net_wait.h"
#include "platform/net_fail.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>

namespace {

// The fault that a socket error is, for its words.
net_fault fault_of(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return NET_FAULT_REFUSED;
    case ECONNRESET:
        return NET_FAULT_RESET;
    case EPIPE:
        return NET_FAULT_CLOSED;
    case ETIMEDOUT:
        return NET_FAULT_TIMED_OUT;
    case ENETUNREACH:
        return NET_FAULT_NETWORK_UNREACHABLE;
    case EHOSTUNREACH:
        return NET_FAULT_HOST_UNREACHABLE;
    default:
        return NET_FAULT_OTHER;
    }
}

}  // namespace

long long net_clock_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

int net_fail_errno(int error)
{
    return net_fail_fault(fault_of(error), strerror(error));
}

int net_wait_until(int fd, int for_write, long long deadline)
{
    for (;;) {
        long long left = deadline - net_clock_ms();
        if (left < 0)
            left = 0;
        // A poll waits at most a day at a time, so that any timeout fits its argument.
        if (left > 86400000)
            left = 86400000;
        struct pollfd p;
        p.fd = fd;
        p.events = for_write ? POLLOUT : POLLIN;
        p.revents = 0;
        int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0)
            return 0;
        if (n == 0 && net_clock_ms() >= deadline)
            return net_fail_fault(NET_FAULT_TIMED_OUT, "");
        if (n < 0 && errno != EINTR)
            return net_fail_errno(errno);
    }
}

int net_wait(int fd, int for_write)
{
    if (fd < 0)
        return net_fail("not connected");
    int cut;
    long long end = net_wait_end(net_clock_ms(), &cut);
    if (net_wait_until(fd, for_write, end) < 0)
        return cut && net_clock_ms() >= end ? net_fail_fault(NET_FAULT_OUT_OF_TIME, "") : -1;
    return 0;
}
