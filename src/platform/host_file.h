// The host's side of DOS text files: opening, reading, writing, closing and deleting host files
// by descriptor. The DOS rules (line ends, Ctrl-Z, the table of files) are kept above this.
#ifndef ARTSIFT_PLATFORM_HOST_FILE_H
#define ARTSIFT_PLATFORM_HOST_FILE_H

#include <stddef.h>

enum { HOST_NOT_A_FILE = -2 };  // what host_read says of a directory opened by mistake

// Opens the host file that `path` names, to write (created or truncated) when `writing` is
// non-zero, else to read; returns its descriptor, or -1 when it cannot be opened. Opening does
// not wait for the other end of a FIFO.
int host_open(const char *path, int writing);

// Reads up to `size` bytes; returns how many, 0 at the end of the file, -1 on an error, or
// HOST_NOT_A_FILE when the descriptor is a directory.
long host_read(int fd, char *buf, size_t size);

// Writes up to `size` bytes; returns how many, or -1 on an error.
long host_write(int fd, const char *buf, size_t size);

// Closes the descriptor; returns 0, or -1 when the close failed.
int host_close(int fd);

// Deletes the name `path` when it names a regular file; returns 0, or -1.
int host_remove(const char *path);

// Releases whatever the host keeps open between files, for tests.
void host_files_reset();

#endif
