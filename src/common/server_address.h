// The address of a news server as a setting gives it: a host name or address, and a port.
#ifndef ARTSIFT_COMMON_SERVER_ADDRESS_H
#define ARTSIFT_COMMON_SERVER_ADDRESS_H

#include <stddef.h>

// Splits `value` (HOST, HOST:PORT, [ADDRESS] or [ADDRESS]:PORT) into the host, copied into `host`
// (`size` bytes) without its brackets and terminated, and the port, 0 when none is given.
// Returns 0, or -1 when `value` is not of that form: an empty host, a port that is not a number
// from 1 to 65535, a colon outside brackets in the host, or a host that does not fit.
int split_server(const char *value, char *host, size_t size, unsigned *port);

#endif
