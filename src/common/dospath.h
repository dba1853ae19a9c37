// The DOS form of a path, as paths are written into the batch file and the match report.
#ifndef ARTSIFT_COMMON_DOSPATH_H
#define ARTSIFT_COMMON_DOSPATH_H

// Returns a shared buffer holding `text` (at most 511 bytes of it) with every '/' turned into
// '\'; the next call overwrites it.
char *dospath(const char *text);

#endif
