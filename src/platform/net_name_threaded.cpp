// The host name without an IPv6 address's brackets, for the connection bodies of POSIX and Windows.
#include "platform/net_name.h"

#include <string.h>

int net_plain_host(const char *host, char *name, size_t size)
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
