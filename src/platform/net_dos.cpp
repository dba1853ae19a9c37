// Connections on DOS: this program has no network stack there, so every call fails.
#include "platform/net.h"

int net_available()
{
    return 0;
}

int net_tls_available()
{
    return 0;
}

int net_connect(const char *, unsigned, int, unsigned, const char *)
{
    return -1;
}

int net_start_tls(const char *, const char *)
{
    return -1;
}

int net_send(const char *, size_t)
{
    return -1;
}

long net_receive(char *, size_t)
{
    return -1;
}

void net_close()
{
}

const char *net_error()
{
    return "this DOS program has no network";
}
