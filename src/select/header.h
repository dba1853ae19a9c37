// Header lines of an article: the first word of its Archive-name header among its first lines,
// looked at where the lines lie in the file's buffer, so that only the word that is kept is copied;
// and the same word of a header value that a source gives as text.
#ifndef ARTSIFT_SELECT_HEADER_H
#define ARTSIFT_SELECT_HEADER_H

#include "platform/text_file.h"

enum { HEADERLINES = 49 };  // lines of an article looked at for its header

// Returns the first word of the first line among the next HEADERLINES lines of `f` that begins
// with "archive-name:" (in either case), copied into `buf` (LINESIZE bytes) and terminated; null
// when none of them does, with `*empty` set to 1 when `f` had no line at all (else 0).
char *archive_name(text_file *f, char *buf, int *empty);

// Returns the first word of the header value from `value` to `end`, as archive_name takes it
// from a line: blanks skipped, then up to a blank, a tab, a line feed or a NUL; copied into `buf`
// (LINESIZE bytes, which `value` may lie in), cut to fit and terminated. Never fails.
char *value_word(const char *value, const char *end, char *buf);

#endif
