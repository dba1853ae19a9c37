// DOS text files: on reading, a carriage return before a line feed is dropped and the first
// Ctrl-Z ends the file; on writing, every line feed goes out as carriage return and line feed
// (except in a file opened with "wb", such as a shell script).
// Files come from a small fixed table, so opening one takes nothing from the heap.
#ifndef ARTSIFT_PLATFORM_TEXT_FILE_H
#define ARTSIFT_PLATFORM_TEXT_FILE_H

#include <stddef.h>

struct text_file;

enum { TEXT_FILES = 4 };  // files that can be open at the same time

// Opens `path` ("r"/"rt" to read, "w"/"wt" to write, "wb" to write line feeds as they are);
// returns the file or null when it cannot be opened (a directory cannot be opened, as on
// MS-DOS). A file opened to write is, where the host can, a new file that takes the place of the
// old one whole when it is closed: until then, and when it is discarded instead, the old one
// stays as it was, and a link in its place is replaced, not written through.
text_file *text_open(const char *path, const char *mode);

// Opens to read the file `path` whose name a directory listing has just given: the name is
// taken as written, and one that has gone since is not looked for in another case. Returns the
// file or null.
text_file *text_open_listed(const char *path);

enum text_failure {
    TEXT_GONE = 1,     // nothing of that name is there (any more)
    TEXT_NOT_A_FILE,   // the name is a directory, or something that cannot be read without waiting
    TEXT_FAILED        // anything else: no permission, no descriptor or table slot left, an I/O error
};

// Returns why the last text_open or text_open_listed that returned null failed.
int text_open_failure();

// Returns 1 when a read of `f` failed with an error (not at the end of the file), else 0.
int text_read_failed(text_file *f);

// Returns the next byte of a file opened for reading, or -1 at its end or on a read error.
int text_getc(text_file *f);

// Reads at most size - 1 bytes into `buf`, stopping after a line feed, which is kept; returns
// `buf`, or null when the file is at its end before any byte was read.
char *text_gets(char *buf, int size, text_file *f);

// Reads the same line as text_gets(spill, size, f), `size` at least 2, and returns where it lies,
// with its length in `*len`: in the file's own buffer where it is there whole, valid until the
// next read of `f`, else copied into `spill`. The line is not terminated. Returns null at the end
// of the file.
const char *text_line(text_file *f, char *spill, int size, int *len);

// Writes `len` bytes of `text`; returns 0, or -1 once any write to the file has failed.
int text_write(text_file *f, const char *text, size_t len);

// Closes the file; a file opened to write then takes the place of the old one. Returns 0, or -1
// when a write, the close or the replacement failed (then, where the host replaces files whole,
// the old file stays as it was).
int text_close(text_file *f);

// Closes the file; a file opened to write is dropped, and where the host replaces files whole
// the old one stays as it was (a host that writes in place has already truncated it).
void text_discard(text_file *f);

// Deletes the name `path` when it names a regular file (a link to one included); returns 0, or
// -1 when it is not there or names anything else (a device cannot be deleted, as on MS-DOS).
int text_remove(const char *path);

// Closes every open file and empties the table, for tests.
void text_files_reset();

#endif
