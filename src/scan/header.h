// Header lines of an article: the first word of a named header among its first lines, looked at
// where the lines lie in the file's buffer, so that only the word that is kept is copied.
#ifndef ARTSIFT_SCAN_HEADER_H
#define ARTSIFT_SCAN_HEADER_H

#include "platform/text_file.h"

// Returns the first word of the first line among the next `lines` lines of `f` that begins with
// `name` (lower case, its colon included, matched in either case), copied into `buf` (LINESIZE
// bytes) and terminated; null when none of them does, with `*empty` set to 1 when `f` had no
// line at all (else 0).
char *header_word(text_file *f, const char *name, int lines, char *buf, int *empty);

#endif
