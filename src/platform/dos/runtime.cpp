// The C runtime of the DOS program: the start from the command tail, standard output and
// standard error on handles 1 and 2, exit, the environment and the heap. A .COM program has
// one 64 KB segment: the program image from 100h, its zeroed data after it, then the heap,
// growing up towards the stack, which DOS starts at the top of the segment.
#include "platform/dos/command_tail.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/format.h"
#include "platform/write_all.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv);

extern "C" char _end[];  // the first byte after the zeroed data, from the linker script

enum { STREAM_BUFFER = 256 };

struct dos_stream {
    int handle;
    int failed;
    size_t len;
    char *buf;
};

namespace {

char out_buffer[STREAM_BUFFER];
char err_buffer[STREAM_BUFFER];
dos_stream out_stream = {1, 0, 0, out_buffer};
dos_stream err_stream = {2, 0, 0, err_buffer};

// Bytes kept free below the stack pointer at every allocation. A whole run goes less than 3 KB
// below the top of the segment (measured by filling the free part with a pattern, in the DOS
// suite's cases), and the string pool asks for its blocks from a depth of some hundred bytes.
const unsigned long STACK_RESERVE = 4 * 1024;

char *heap_top = _end;
char *newest_block = nullptr;

// The value getenv returns is copied here out of the environment segment.
char env_value[128];

void write_out(dos_stream *f)
{
    if (write_all(dos_write, f->handle, f->buf, f->len) < 0)
        f->failed = 1;
    f->len = 0;
}

// Text mode: a line feed goes out as carriage return and line feed.
void put_byte(dos_stream *f, char c)
{
    if (f->len + 2 > STREAM_BUFFER)
        write_out(f);
    if (c == '\n')
        f->buf[f->len++] = '\r';
    f->buf[f->len++] = c;
}

void put_in_stream(void *context, char c)
{
    put_byte(static_cast<dos_stream *>(context), c);
}

unsigned long stack_pointer()
{
    unsigned long sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

}  // namespace

FILE *stdout = &out_stream;
FILE *stderr = &err_stream;

int vfprintf(FILE *f, const char *format, va_list args)
{
    int count = format_text(put_in_stream, f, format, args);
    // Messages are seen at once; the report is written out when the buffer fills and at exit.
    if (f == stderr)
        write_out(f);
    return f->failed ? -1 : count;
}

int fprintf(FILE *f, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int count = vfprintf(f, format, args);
    va_end(args);
    return count;
}

int printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int count = vfprintf(stdout, format, args);
    va_end(args);
    return count;
}

int vsnprintf(char *buf, size_t size, const char *format, va_list args)
{
    return format_buffer(buf, size, format, args);
}

int snprintf(char *buf, size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int count = format_buffer(buf, size, format, args);
    va_end(args);
    return count;
}

int fflush(FILE *f)
{
    write_out(f);
    return f->failed ? EOF : 0;
}

int ferror(FILE *f)
{
    return f->failed;
}

void exit(int status)
{
    fflush(stdout);
    dos_exit(static_cast<unsigned char>(status & 0xFF));
}

char *getenv(const char *name)
{
    // The environment block: NAME=value strings, each ending in NUL, an empty one after the last.
    unsigned short segment = *reinterpret_cast<volatile unsigned short *>(0x2C);
    size_t len = strlen(name);
    unsigned short at = 0;
    while (dos_peek(segment, at) != '\0') {
        size_t i = 0;
        while (i < len && dos_peek(segment, static_cast<unsigned short>(at + i)) == name[i])
            ++i;
        at = static_cast<unsigned short>(at + i);
        int found = i == len && dos_peek(segment, at) == '=';
        if (found)
            ++at;
        size_t n = 0;
        for (char c; (c = static_cast<char>(dos_peek(segment, at))) != '\0'; ++at)
            if (found && n < sizeof env_value - 1)
                env_value[n++] = c;
        ++at;
        if (found) {
            env_value[n] = '\0';
            return env_value;
        }
    }
    return nullptr;
}

void *malloc(size_t size)
{
    unsigned long top = reinterpret_cast<unsigned long>(heap_top);
    size = (size + 1) & ~static_cast<size_t>(1);
    if (size > 0xFFFFul || top + size + STACK_RESERVE > stack_pointer())
        return nullptr;
    newest_block = heap_top;
    heap_top += size;
    return newest_block;
}

void *heap_rest(size_t *size)
{
    unsigned long top = reinterpret_cast<unsigned long>(heap_top);
    unsigned long limit = stack_pointer() - STACK_RESERVE;
    *size = limit > top ? (limit - top) & ~1ul : 0;
    newest_block = heap_top;
    heap_top += *size;
    return newest_block;
}

void free(void *p)
{
    if (p != nullptr && p == newest_block) {
        heap_top = newest_block;
        newest_block = nullptr;
    }
}

// Called by the start-up code with the zeroed data in place; never returns.
extern "C" [[noreturn]] void dos_start()
{
    // The command tail: its length at 80h, its bytes from 81h, ending in a carriage return. It
    // is split in a copy, so that the tail itself stays as DOS gave it.
    static char tail[128];
    size_t len = *reinterpret_cast<volatile unsigned char *>(0x80);
    if (len > 126)
        len = 126;
    memcpy(tail, reinterpret_cast<const char *>(0x81), len);
    static char program_name[] = "artsift";
    static char *argv[66];
    argv[0] = program_name;
    int argc = split_tail(tail, len, argv, 1, sizeof argv / sizeof argv[0]);
    exit(main(argc, argv));
}
