// The host's side of DOS text files: opening, reading, writing, closing and deleting host files
// by descriptor, the buffers they are read and written through, and whether the host replaces a
// file whole. The DOS rules (line ends, Ctrl-Z, the table of files) are kept above this.
#ifndef ARTSIFT_PLATFORM_HOST_FILE_H
#define ARTSIFT_PLATFORM_HOST_FILE_H

#include <stddef.h>

enum {
    HOST_NOT_A_FILE = -2,  // what host_read, or where the host cannot open one host_open, says of
                           // a directory or another kind of non-file
    HOST_GONE = -3         // what host_open says of a name that is not there
};

enum { HOST_BUFFERS = 4 };  // buffers for open files

// Returns buffer `slot` (0 to HOST_BUFFERS - 1) for an open file, of host_buffer_size bytes: 4 KB,
// or 512 bytes on MS-DOS, where every buffer shares the program's one 64 KB segment with the rest.
char *host_buffer(int slot);
extern const size_t host_buffer_size;

enum host_mode {
    HOST_READ,         // a file to read; a name that does not exist as written is looked for in
                       // another case of A to Z
    HOST_READ_LISTED,  // a file to read whose name a directory listing just gave: taken as written
    HOST_REPLACE       // a file to write: where the host can, a new file that takes the place of
                       // the old one whole when it is closed and kept; never written through a link
};

// Opens the host file that `path` names in `mode`; returns its descriptor, HOST_GONE when a file
// to read is not there, HOST_NOT_A_FILE when it is a directory that the host cannot open, or -1
// when it cannot be opened. Opening does not wait for the other end of a FIFO.
int host_open(const char *path, int mode);

// Reads up to `size` bytes; returns how many, 0 at the end of the file, -1 on an error, or
// HOST_NOT_A_FILE when the descriptor is not a file that can be read without waiting (a
// directory, a FIFO without data).
long host_read(int fd, char *buf, size_t size);

// Writes up to `size` bytes; returns how many, or -1 on an error.
long host_write(int fd, const char *buf, size_t size);

// Closes the descriptor. A file opened with HOST_REPLACE then takes the place of the old one when
// `keep` is non-zero, and is removed, leaving the old one as it was, when it is 0. Returns 0, or
// -1 when the close or the replacement failed (then the old file is as it was). A host that
// writes in place (MS-DOS) has written the old file itself, and `keep` changes nothing.
int host_close(int fd, int keep);

// Deletes the name `path` when it names a regular file (a link to one included: the link goes,
// its target stays); returns 0, or -1.
int host_remove(const char *path);

// Returns 1 when `path` names something that is not a regular file, as far as the host can tell
// (a directory, a device, a FIFO; a link is judged by what it leads to), else 0, also when it
// names nothing. What writes a file by moving a new one over the name would replace such a
// thing, or move the new file into it. Not on DOS, where nothing is moved over a name.
int host_not_a_file(const char *path);

// Returns 1 when host_open(`path`, HOST_REPLACE) would open the file, as far as the host can tell
// without writing anything, else 0; for a dry run.
int host_can_replace(const char *path);

// Returns 1 when a file opened with HOST_REPLACE is written as a new file that takes the place of
// the old one, 0 when the host writes files in place (MS-DOS).
int host_replaces_whole();

// The line end of the host's own text files: "\n" on POSIX, "\r\n" on Windows and MS-DOS.
extern const char host_line_end[];

// Releases whatever the host keeps open between files, for tests.
void host_files_reset();

#endif
