// The command tail of a DOS program split into arguments, as the DOS C compilers' start-up
// code split it: blanks and tabs separate; a double quote opens or closes a stretch in which
// they do not and is itself dropped; n backslashes before a double quote give n/2 of them, and
// for odd n that quote is an ordinary byte; other backslashes are ordinary.
#ifndef ARTSIFT_PLATFORM_DOS_COMMAND_TAIL_H
#define ARTSIFT_PLATFORM_DOS_COMMAND_TAIL_H

#include <stddef.h>

// Splits the `len` bytes of `tail` in place (it needs one byte more, which the CR that ends a
// DOS command tail provides) into `argv` from argv[first] on, with a null after the last;
// `argv` holds `slots` pointers. Returns the argument count, first included. Arguments that
// find no slot are dropped.
int split_tail(char *tail, size_t len, char **argv, int first, int slots);

#endif
