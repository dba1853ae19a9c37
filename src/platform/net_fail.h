// The failure text of a connection on the hosts with sockets: the reason that net_error() gives,
// in the same words on every host, with the fault it is of for a caller that says what to do
// about it, and the connection's timeout and deadline, which bound every wait, the timeout named
// by the reason for a wait that it ended.
#ifndef ARTSIFT_PLATFORM_NET_FAIL_H
#define ARTSIFT_PLATFORM_NET_FAIL_H

// The faults that have words of their own; each host sorts its error codes into them.
enum net_fault {
    NET_FAULT_OTHER,  // in the host's own words
    NET_FAULT_REFUSED,
    NET_FAULT_RESET,
    NET_FAULT_CLOSED,
    NET_FAULT_TIMED_OUT,
    NET_FAULT_OUT_OF_TIME,  // the deadline ended the wait: in the words it was set with
    NET_FAULT_NETWORK_UNREACHABLE,
    NET_FAULT_HOST_UNREACHABLE,
    NET_FAULT_UNTRUSTED  // the server's certificate chains to no CA that is trusted
};

// Sets the connection's timeout, in seconds, before its first step.
void net_set_timeout(unsigned seconds);

// Returns the connection's timeout in seconds.
unsigned net_timeout();

// Returns when a wait that starts at `now` (a clock reading in milliseconds) ends: after the
// timeout, or at the deadline (net_set_deadline) when that comes first, with `*cut` 1 then, else 0.
long long net_wait_end(long long now, int *cut);

// Notes the formatted text as the reason net_error() gives; returns -1.
int net_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Notes the words for `fault` as the reason, or `other` for NET_FAULT_OTHER; returns -1.
int net_fail_fault(net_fault fault, const char *other);

// Returns the fault of the last failure noted: the one net_fail_fault was given, NET_FAULT_OTHER
// after net_fail.
net_fault net_last_fault();

#endif
