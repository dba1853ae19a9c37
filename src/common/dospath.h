// Paths as DOS names them: the DOS form written into the batch file and the match report, and
// where a path's directory part ends.
#ifndef ARTSIFT_COMMON_DOSPATH_H
#define ARTSIFT_COMMON_DOSPATH_H

#include <stddef.h>

// Returns a shared buffer holding `text` (at most 511 bytes of it) with every '/' turned into
// '\'; the next call overwrites it.
char *dospath(const char *text);

// Returns the length of the directory part of `path`: up to and including its last '/', '\' or
// ':' (a drive), 0 when it has none.
size_t dir_part_length(const char *path);

#endif
