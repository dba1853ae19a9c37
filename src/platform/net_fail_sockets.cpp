// The failure text of a connection, the fault it is of, and the connection's timeout and
// deadline, shared by the hosts with sockets, so that a fault reads the same on each of them.
#include "platform/net.h"
#include "platform/net_fail.h"

#include <stdarg.h>
#include <stdio.h>

namespace {

unsigned timeout_seconds = 60;
long long deadline_ms;  // 0: none
char deadline_reason[160];
char error_text[200];
net_fault last_fault = NET_FAULT_OTHER;

}  // namespace

void net_set_timeout(unsigned seconds)
{
    timeout_seconds = seconds;
}

unsigned net_timeout()
{
    return timeout_seconds;
}

void net_set_deadline(long long at, const char *reason)
{
    deadline_ms = at;
    snprintf(deadline_reason, sizeof deadline_reason, "%s", reason);
}

long long net_wait_end(long long now, int *cut)
{
    long long end = now + timeout_seconds * 1000LL;
    *cut = deadline_ms != 0 && deadline_ms < end;
    return *cut ? deadline_ms : end;
}

int net_fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(error_text, sizeof error_text, format, args);
    va_end(args);
    last_fault = NET_FAULT_OTHER;
    return -1;
}

namespace {

// Notes the words for `fault` as the reason, or `other` for NET_FAULT_OTHER; returns -1.
int fault_words(net_fault fault, const char *other)
{
    switch (fault) {
    case NET_FAULT_REFUSED:
        return net_fail("connection refused");
    case NET_FAULT_RESET:
        return net_fail("the connection was reset");
    case NET_FAULT_CLOSED:
        return net_fail("the server closed the connection");
    case NET_FAULT_TIMED_OUT:
        return net_fail("no answer within %u s", timeout_seconds);
    case NET_FAULT_OUT_OF_TIME:
        return net_fail("%s", deadline_reason);
    case NET_FAULT_NETWORK_UNREACHABLE:
        return net_fail("the network is unreachable");
    case NET_FAULT_HOST_UNREACHABLE:
        return net_fail("the host is unreachable");
    case NET_FAULT_UNTRUSTED:
        return net_fail("the certificate is not trusted");
    case NET_FAULT_OTHER:
        break;
    }
    return net_fail("%s", other);
}

}  // namespace

int net_fail_fault(net_fault fault, const char *other)
{
    fault_words(fault, other);
    last_fault = fault;
    return -1;
}

net_fault net_last_fault()
{
    return last_fault;
}

const char *net_error()
{
    return error_text;
}
