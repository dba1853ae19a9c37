// TLS on a POSIX host's connection: not built in yet, so every start of it fails.
#include "platform/net.h"
#include "platform/net_host.h"

int net_tls_available()
{
    return 0;
}

int net_tls_begin(int, const char *, const char *)
{
    return net_host_fail("TLS is not built into this program");
}

int net_tls_on()
{
    return 0;
}

int net_tls_send(const char *, size_t)
{
    return net_host_fail("TLS is not on");
}

long net_tls_receive(char *, size_t)
{
    return net_host_fail("TLS is not on");
}

void net_tls_end()
{
}
