// DOS text files: on reading, a carriage return before a line feed is dropped and the first
// Ctrl-Z ends the file; on writing, every line feed goes out as carriage return and line feed
// (except in a file opened with "wb", such as a shell script).
// Files come from a small fixed table, so opening one takes nothing from the heap.
#ifndef ARTSIFT_PLATFORM_TEXT_FILE_H
#define ARTSIFT_PLATFORM_TEXT_FILE_H

#include <stddef.h>

struct text_file;

enum { TEXT_FILES = 4 };  // files that can be open at the same time

// Opens `path` ("r"/"rt" to read, "w"/"wt" to create or truncate and write, "wb" to write line
// feeds as they are); returns the file or null when it cannot be opened (a directory cannot be
// opened, as on MS-DOS).
text_file *text_open(const char *path, const char *mode);

// Returns the next byte of a file opened for reading, or -1 at its end or on a read error.
int text_getc(text_file *f);

// Reads at most size - 1 bytes into `buf`, stopping after a line feed, which is kept; returns
// `buf`, or null when the file is at its end before any byte was read.
char *text_gets(char *buf, int size, text_file *f);

// Writes `len` bytes of `text`; returns 0, or -1 once any write to the file has failed.
int text_write(text_file *f, const char *text, size_t len);

// Closes the file; returns 0, or -1 when a write or the close failed.
int text_close(text_file *f);

// Deletes the name `path` when it names a regular file (a link to one included); returns 0, or
// -1 when it is not there or names anything else (a device cannot be deleted, as on MS-DOS).
int text_remove(const char *path);

// Closes every open file and empties the table, for tests.
void text_files_reset();

#endif
