// The steps of a connection to a news server that the hosts with sockets share: the host's name
// without an IPv6 address's brackets, its addresses tried in turn until one answers or the time
// is up, TLS from the first byte when asked for, and sends and reads that wait at most the
// timeout at a time. Each host gives its sockets, its resolver and its clock behind net_host.h.
#include "platform/net.h"
#include "platform/net_fail.h"
#include "platform/net_host.h"

#include <stdio.h>
#include <string.h>

namespace {

// Copies `host` into `name` (`size` bytes) without the brackets that set an IPv6 address apart
// from a port, as the resolvers want it; returns 0, or -1 when what is left is empty or does not
// fit.
int plain_host(const char *host, char *name, size_t size)
{
    size_t len = strlen(host);
    if (len >= 2 && host[0] == '[' && host[len - 1] == ']') {
        host++;
        len -= 2;
    }
    if (len == 0 || len >= size)
        return -1;
    memcpy(name, host, len);
    name[len] = '\0';
    return 0;
}

}  // namespace

int net_available()
{
    return 1;
}

int net_connect(const char *host, unsigned port, int how, unsigned timeout, const char *ca_file)
{
    net_close();
    net_set_timeout(timeout);
    long long deadline = net_host_clock_ms() + timeout * 1000LL;
    if (net_host_begin(how) < 0)
        return -1;
    char name[256];
    if (plain_host(host, name, sizeof name) < 0)
        return net_fail("the host name is not valid");
    char service[12];
    snprintf(service, sizeof service, "%u", port);
    struct addrinfo *found = nullptr;
    if (net_host_look_up(name, service, &found) < 0)
        return -1;
    // Each address in turn, as the resolver ordered them, until one answers.
    int result = -1;
    for (const struct addrinfo *a = found; a != nullptr; a = net_host_next(a)) {
        result = net_host_connect(a, deadline);
        if (result == 0 || net_host_clock_ms() >= deadline)
            break;
    }
    net_host_free(found);
    if (result < 0)
        return -1;
    if (how == NET_TLS && net_host_start_tls(name, ca_file) < 0) {
        net_close();
        return -1;
    }
    return 0;
}

long long net_now_ms()
{
    return net_host_clock_ms();
}

int net_start_tls(const char *host, const char *ca_file)
{
    if (net_host_may_start_tls() < 0)
        return -1;
    char name[256];
    if (plain_host(host, name, sizeof name) < 0)
        return net_fail("the host name is not valid");
    return net_host_start_tls(name, ca_file);
}

int net_send(const char *data, size_t len)
{
    if (!net_host_connected())
        return net_fail("not connected");
    while (len > 0) {
        long n = net_host_send(data, len);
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
    if (!net_host_connected())
        return net_fail("not connected");
    for (;;) {
        long n = net_host_receive(buf, size);
        if (n != NET_HOST_WAIT)
            return n;
        if (net_host_wait(0) < 0)
            return -1;
    }
}
