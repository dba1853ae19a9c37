// Between a Linux host's connection (net_linux.cpp) and the TLS on it (net_tls_linux.cpp).
#ifndef ARTSIFT_PLATFORM_NET_TLS_H
#define ARTSIFT_PLATFORM_NET_TLS_H

#include <stddef.h>

// Starts TLS on socket `fd` as a client of `host`, checking the certificate against `ca_file` or
// the system's store, each step bounded by the connection's timeout; returns 0, or -1 with the
// reason noted.
int net_tls_begin(int fd, const char *host, const char *ca_file);

// Returns 1 while TLS is on the connection, else 0.
int net_tls_on();

// Sends `len` bytes whole in TLS records; returns 0 or -1 with the reason noted.
int net_tls_send(const char *data, size_t len);

// Reads up to `size` bytes of plain text; returns how many, 0 at the server's end, or -1.
long net_tls_receive(char *buf, size_t size);

// Ends TLS on the connection, if it is on, without waiting for the server. Never fails.
void net_tls_end();

#endif
