// Splitting a news server's setting into its host and port. An IPv6 address holds colons, so it
// is written in brackets, and a colon outside them starts the port.
#include "common/server_address.h"

#include <string.h>

int split_server(const char *value, char *host, size_t size, unsigned *port)
{
    const char *start = value, *end;
    const char *rest;
    if (*value == '[') {
        start = value + 1;
        end = strchr(start, ']');
        if (end == nullptr)
            return -1;
        rest = end + 1;
    } else {
        end = strchr(value, ':');
        if (end == nullptr)
            end = value + strlen(value);
        rest = end;
    }
    size_t len = static_cast<size_t>(end - start);
    if (len == 0 || len >= size || memchr(start, '/', len) != nullptr)
        return -1;
    *port = 0;
    if (*rest == ':') {
        unsigned n = 0;
        const char *p = rest + 1;
        if (*p < '1' || *p > '9')
            return -1;
        for (; *p >= '0' && *p <= '9'; ++p) {
            n = n * 10 + static_cast<unsigned>(*p - '0');
            if (n > 65535)
                return -1;
        }
        if (*p != '\0')
            return -1;
        *port = n;
    } else if (*rest != '\0') {
        return -1;
    }
    memcpy(host, start, len);
    host[len] = '\0';
    return 0;
}
