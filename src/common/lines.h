// Line reading: a text line is at most 511 bytes up to and including its line feed; a longer
// physical line is read in pieces of 511 bytes, each a line of its own.
#ifndef ARTSIFT_COMMON_LINES_H
#define ARTSIFT_COMMON_LINES_H

#include "platform/text_file.h"

// Reads the next line of `f` into `buf` (LINESIZE bytes); returns `buf`, or null at end of file.
char *read_line(char *buf, text_file *f);

#endif
