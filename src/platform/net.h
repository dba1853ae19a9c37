// A connection to a news server: one TCP stream at a time, with TLS on it when asked, and a bound
// on every wait: the timeout, and a deadline the caller may set. What goes over it (lines,
// replies, commands) is the caller's.
#ifndef ARTSIFT_PLATFORM_NET_H
#define ARTSIFT_PLATFORM_NET_H

#include <stddef.h>

// How a connection starts: plain, or in TLS from its first byte (implicit TLS, as on port 563).
enum { NET_PLAIN = 0, NET_TLS = 1 };

// Returns 1 when the host can open connections, 0 when this program has no network (DOS).
int net_available();

// Returns 1 when the host can put TLS on a connection, else 0.
int net_tls_available();

// Connects to `host` (a name, or an address in either family, an IPv6 one with or without its
// brackets) at `port`, trying each address the name has in turn and giving up after
// `timeout` seconds; with NET_TLS, starts TLS at once as net_start_tls does. Closes a connection
// that a former call opened. Returns 0, or -1 with the reason in net_error().
int net_connect(const char *host, unsigned port, int how, unsigned timeout, const char *ca_file);

// Starts TLS on the open connection (after the server agreed to STARTTLS): the server's
// certificate must chain to `ca_file` (a PEM file), or to the system's store when it is null, and
// must name `host`. Returns 0, or -1 with the reason in net_error().
int net_start_tls(const char *host, const char *ca_file);

// Sends the `len` bytes of `data` whole, waiting at most the timeout for room; returns 0, or -1
// with the reason in net_error() (a dropped connection, the timeout).
int net_send(const char *data, size_t len);

// Reads what the server has sent, up to `size` bytes, waiting at most the timeout for the first
// of them; returns how many (at least 1), 0 when the server has closed the connection, or -1 with
// the reason in net_error() (a reset, the timeout, a TLS failure). In TLS, a close that did not
// end TLS first may have been cut short on the way, and is a failure.
long net_receive(char *buf, size_t size);

// Returns a reading of a clock that only goes forward, in milliseconds, as net_set_deadline takes
// it. Hosts with sockets only, as net_set_deadline.
long long net_now_ms();

// Sets the moment (a net_now_ms reading) by which every wait of a send or a read ends, as well as
// by the timeout, or none with 0; a wait that it ends fails with `reason` (cut to 159 bytes) as
// net_error() gives it. It holds until set again, across connections.
void net_set_deadline(long long at, const char *reason);

// Closes the connection, if one is open. Never fails.
void net_close();

// Returns why the last call that failed did, as a short phrase for a message ("connection
// refused", "no answer within 60 s", "the certificate does not name news.example.org").
const char *net_error();

#endif
