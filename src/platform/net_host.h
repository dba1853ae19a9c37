// Between the steps of a connection that the hosts with sockets share (net_sockets.cpp: the
// host's name, its addresses tried in turn, TLS when asked for, the bounded waits of a send or
// a read) and each host's own (net_linux.cpp, net_win32.cpp): its sockets, its resolver and its
// clock. Every failure is noted for net_error() through net_fail.h.
#ifndef ARTSIFT_PLATFORM_NET_HOST_H
#define ARTSIFT_PLATFORM_NET_HOST_H

#include <stddef.h>

struct addrinfo;

// Makes the host ready for a connection that starts `how` (NET_PLAIN or NET_TLS); returns 0, or
// -1 with the reason noted.
int net_host_begin(int how);

// Returns a monotonic clock's reading in milliseconds.
long long net_host_clock_ms();

// Looks up `name` (no brackets) for a TCP stream to port `service` (its digits); returns 0 with
// the addresses in `*found`, in the resolver's order, or -1 with the reason noted.
int net_host_look_up(const char *name, const char *service, struct addrinfo **found);

// Returns the address after `a` in its list, or null after the last.
const struct addrinfo *net_host_next(const struct addrinfo *a);

// Releases the addresses that net_host_look_up found.
void net_host_free(struct addrinfo *found);

// Opens a socket to `a` and connects it by `deadline` (a net_host_clock_ms reading); returns 0
// with the connection open, or -1 with the reason noted and no connection open.
int net_host_connect(const struct addrinfo *a, long long deadline);

// Returns 0 when TLS may start on the connection now, or -1 with the reason noted (none is
// open, TLS is on already, or the host has no TLS).
int net_host_may_start_tls();

// Starts TLS on the open connection as a client of `name` (no brackets); returns 0, or -1 with
// the reason noted.
int net_host_start_tls(const char *name, const char *ca_file);

// Returns 1 while a connection is open, else 0.
int net_host_connected();

// What net_host_receive returns when nothing has come yet.
enum { NET_HOST_WAIT = -2 };

// Sends what it can of the `len` bytes of `data` without waiting (all of them in TLS, which
// waits itself); returns how many, 0 when it must wait for room, or -1 with the reason noted.
long net_host_send(const char *data, size_t len);

// Reads what has come, up to `size` bytes, without waiting (in TLS, waiting itself); returns how
// many, 0 when the server has closed the connection, NET_HOST_WAIT when nothing has come yet, or
// -1 with the reason noted.
long net_host_receive(char *buf, size_t size);

// Waits at most the connection's timeout until the connection can be read (`for_write` 0) or
// written (1); returns 0, or -1 with the reason noted.
int net_host_wait(int for_write);

#endif
