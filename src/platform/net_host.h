// Between a POSIX host's sockets (net_linux.cpp) and the TLS on them (net_tls_linux.cpp): the
// waits that bound every step by the connection's timeout, and the failure text of net_error().
#ifndef ARTSIFT_PLATFORM_NET_HOST_H
#define ARTSIFT_PLATFORM_NET_HOST_H

#include <stddef.h>

// Waits until the open socket can be read (`for_write` 0) or written (1), at most the timeout;
// returns 0, or -1 with the reason noted for net_error().
int net_host_wait(int for_write);

// Notes the formatted text as the reason net_error() gives; returns -1.
int net_host_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The TLS side. Starts TLS on socket `fd` as a client of `host`, checking the certificate
// against `ca_file` or the system's store; returns 0, or -1 with the reason noted.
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
