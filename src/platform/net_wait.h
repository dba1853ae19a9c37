// The waits of a POSIX host's connection, shared by its plain socket (net_linux.cpp) and the TLS
// on it (net_tls_linux.cpp): each a poll bounded by the connection's timeout and deadline, each
// failure noted in the words of net_fail.h.
#ifndef ARTSIFT_PLATFORM_NET_WAIT_H
#define ARTSIFT_PLATFORM_NET_WAIT_H

// Returns a monotonic clock's reading in milliseconds.
long long net_clock_ms();

// Notes the words for the socket error `error` (an errno value) as the reason; returns -1.
int net_fail_errno(int error);

// Waits until socket `fd` can be read (`for_write` 0) or written (1), until `deadline` (a
// net_clock_ms reading); returns 0, or -1 with the reason noted. A signal that ends the poll
// early does not shorten the wait.
int net_wait_until(int fd, int for_write, long long deadline);

// Waits as net_wait_until does, at most the connection's timeout from now and not past its
// deadline; returns 0, or -1 with the reason noted ("not connected" for a socket of -1).
int net_wait(int fd, int for_write);

#endif
