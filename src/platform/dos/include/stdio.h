// The DOS runtime's streams: standard output and standard error in text mode (a line feed goes
// out as CR LF), and the printf family with the conversions %s, %u, %d and %%.
#ifndef ARTSIFT_DOS_STDIO_H
#define ARTSIFT_DOS_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#define EOF (-1)

typedef struct dos_stream FILE;

extern "C" {
extern FILE *stdout;
extern FILE *stderr;

// Each returns the number of bytes formatted, or -1 when writing failed.
int printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE *f, const char *format, va_list args);
// Return the length the whole text has; at most size - 1 bytes of it are stored, then a NUL.
int snprintf(char *buf, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf(char *buf, size_t size, const char *format, va_list args);
// Returns 0, or EOF when writing out the stream failed.
int fflush(FILE *f);
// Returns non-zero once a write to the stream has failed.
int ferror(FILE *f);
}

#endif
