// DOS text files: a fixed table of files, each with its own buffer, over the host's descriptors,
// with the DOS line-end and Ctrl-Z rules applied here, so that every host reads and writes the
// same bytes.
#include "platform/text_file.h"
#include "platform/host_file.h"

#include <string.h>

struct text_file {
    int fd;            // -1 when the slot is free
    int writing;
    int failed;        // a write failed: close reports it
    int at_end;        // end of file, a read error or a Ctrl-Z was met
    size_t pos, len;   // the unread part of the buffer when reading, the filled part when writing
    char buf[4096];
};

namespace {

text_file files[TEXT_FILES] = {
    {-1, 0, 0, 0, 0, 0, {}}, {-1, 0, 0, 0, 0, 0, {}}, {-1, 0, 0, 0, 0, 0, {}}, {-1, 0, 0, 0, 0, 0, {}}};

const char CTRL_Z = 0x1A;

// Refills the buffer of a file opened for reading; returns 0, or what host_read said when
// nothing more comes.
long refill(text_file *f)
{
    if (f->at_end)
        return -1;
    long got = host_read(f->fd, f->buf, sizeof f->buf);
    if (got <= 0) {
        f->at_end = 1;
        return got < 0 ? got : -1;
    }
    f->pos = 0;
    f->len = static_cast<size_t>(got);
    return 0;
}

// Returns the next raw byte of the file, or -1 at its end.
int raw_getc(text_file *f)
{
    if (f->pos == f->len && refill(f) < 0)
        return -1;
    return static_cast<unsigned char>(f->buf[f->pos++]);
}

int flush(text_file *f)
{
    size_t done = 0;
    while (done < f->len) {
        long put = host_write(f->fd, f->buf + done, f->len - done);
        if (put <= 0) {
            f->failed = 1;
            break;
        }
        done += static_cast<size_t>(put);
    }
    f->len = 0;
    return f->failed ? -1 : 0;
}

int put_byte(text_file *f, char c)
{
    if (f->len == sizeof f->buf && flush(f) < 0)
        return -1;
    f->buf[f->len++] = c;
    return 0;
}

// Returns how many of the `len` bytes at `p` come before the first line feed, carriage return
// or Ctrl-Z; memchr looks at many bytes at a time where a loop would take them one by one.
size_t plain_run(const char *p, size_t len)
{
    const void *stop = memchr(p, '\n', len);
    if (stop != nullptr)
        len = static_cast<size_t>(static_cast<const char *>(stop) - p);
    if ((stop = memchr(p, '\r', len)) != nullptr)
        len = static_cast<size_t>(static_cast<const char *>(stop) - p);
    if ((stop = memchr(p, CTRL_Z, len)) != nullptr)
        len = static_cast<size_t>(static_cast<const char *>(stop) - p);
    return len;
}

}  // namespace

text_file *text_open(const char *path, const char *mode)
{
    text_file *f = nullptr;
    for (text_file &slot : files)
        if (slot.fd < 0) {
            f = &slot;
            break;
        }
    if (f == nullptr)
        return nullptr;
    int writing = mode[0] == 'w';
    int fd = host_open(path, writing);
    if (fd < 0)
        return nullptr;
    f->fd = fd;
    f->writing = writing;
    f->failed = 0;
    f->at_end = 0;
    f->pos = 0;
    f->len = 0;
    // The first block is read at once: it costs nothing extra, and a directory, which MS-DOS
    // cannot open as a file, shows itself here without a status call.
    if (!writing && refill(f) == HOST_NOT_A_FILE) {
        host_close(fd);
        f->fd = -1;
        return nullptr;
    }
    return f;
}

int text_getc(text_file *f)
{
    int c = raw_getc(f);
    if (c == CTRL_Z) {
        f->at_end = 1;
        f->pos = f->len;
        return -1;
    }
    if (c == '\r') {
        // A carriage return is dropped only when a line feed follows it.
        int next = raw_getc(f);
        if (next == '\n')
            return '\n';
        if (next >= 0)
            --f->pos;
    }
    return c;
}

char *text_gets(char *buf, int size, text_file *f)
{
    int n = 0;
    while (n < size - 1) {
        // Plain bytes are copied straight from the buffer; only CR, LF and Ctrl-Z need a look.
        if (f->pos < f->len) {
            size_t avail = f->len - f->pos;
            size_t room = static_cast<size_t>(size - 1 - n);
            if (avail > room)
                avail = room;
            const char *start = f->buf + f->pos;
            size_t run = plain_run(start, avail);
            memcpy(buf + n, start, run);
            n += static_cast<int>(run);
            f->pos += run;
            if (n == size - 1)
                break;
        }
        int c = text_getc(f);
        if (c < 0)
            break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (n == 0)
        return nullptr;
    buf[n] = '\0';
    return buf;
}

int text_write(text_file *f, const char *text, size_t len)
{
    for (size_t i = 0; i < len && !f->failed; ++i) {
        if (text[i] == '\n')
            put_byte(f, '\r');
        put_byte(f, text[i]);
    }
    return f->failed ? -1 : 0;
}

int text_close(text_file *f)
{
    int result = 0;
    if (f->writing && flush(f) < 0)
        result = -1;
    if (host_close(f->fd) < 0)
        result = -1;
    f->fd = -1;
    return result;
}

int text_remove(const char *path)
{
    return host_remove(path);
}

void text_files_reset()
{
    for (text_file &slot : files)
        if (slot.fd >= 0) {
            host_close(slot.fd);
            slot.fd = -1;
        }
}
