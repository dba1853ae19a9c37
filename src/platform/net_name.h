// The host name as the hosts' connection bodies hand it to their resolvers: an IPv6 address may
// come in the brackets that set it apart from a port, and the resolver wants it without them.
#ifndef ARTSIFT_PLATFORM_NET_NAME_H
#define ARTSIFT_PLATFORM_NET_NAME_H

#include <stddef.h>

// Copies `host` into `name` (`size` bytes) without such brackets; returns 0, or -1 when what is
// left is empty or does not fit.
int net_plain_host(const char *host, char *name, size_t size);

#endif
