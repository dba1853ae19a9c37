// The DOS services the runtime and the platform bodies use, each one INT 21h call. Paths are
// NUL-terminated and passed to DOS as they are: DOS folds their case and takes either separator.
#ifndef ARTSIFT_PLATFORM_DOS_DOS_CALLS_H
#define ARTSIFT_PLATFORM_DOS_DOS_CALLS_H

#include <stddef.h>

// The registers of one call: set on the way in, what DOS left in them on the way back (ax
// holds only its low 16 bits then).
struct dos_regs {
    unsigned long ax, bx, cx, dx;
};

// Makes the call INT 21h with `r`; returns 0, or -1 when DOS reports failure (carry set).
int dos_int21(dos_regs *r);

// Each returns the handle, or the DOS error code (dos_errors.h) negated (3Dh: open to read; 3Ch:
// create or truncate, to write).
int dos_open(const char *path);
int dos_create(const char *path);

// Return the number of bytes moved, or -1 (3Fh, 40h).
long dos_read(int handle, void *buf, size_t size);
long dos_write(int handle, const void *buf, size_t size);

// Returns the attribute byte of the file or directory `path`, or the DOS error code negated (4300h).
int dos_attributes(const char *path);

// Return 0, or -1 (3Eh close, 41h delete).
int dos_close(int handle);
int dos_delete(const char *path);

// Sets the disk transfer area (1Ah): the 43-byte buffer that find first and find next fill.
void dos_set_dta(void *dta);

// Returns 0 with the entry in the disk transfer area, or minus DOS's error code (dos_errors.h):
// file not found or no more files when nothing matches, path not found when the directory is
// missing (4Eh).
int dos_find_first(const char *pattern, unsigned attributes);

// Returns 0 with the next entry in the disk transfer area, or -1 when there is none (4Fh).
int dos_find_next();

// Ends the program with the exit code `code` (4Ch); does not return.
[[noreturn]] void dos_exit(unsigned char code);

// Returns the byte at `segment`:`offset`, outside the program's own segment.
unsigned char dos_peek(unsigned short segment, unsigned short offset);

#endif
