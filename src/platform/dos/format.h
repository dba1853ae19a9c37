// The printf formatting of the DOS runtime: exactly the conversions the program uses, %s, %u,
// %d and %%, with no flags, widths or precisions. Any other byte after '%' is written as it is.
#ifndef ARTSIFT_PLATFORM_DOS_FORMAT_H
#define ARTSIFT_PLATFORM_DOS_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

// Where formatted bytes go, one by one.
typedef void (*format_put)(void *context, char c);

// Formats `format` with `args`, handing every byte to `put`; returns the number of bytes.
int format_text(format_put put, void *context, const char *format, va_list args);

// Formats into `buf` as vsnprintf does: at most size - 1 bytes and a NUL (nothing when size is
// 0); returns the length of the whole text.
int format_buffer(char *buf, size_t size, const char *format, va_list args);

#endif
