// DOS text files: a fixed table of files, each with a buffer of the host's, over its descriptors,
// with the DOS line-end and Ctrl-Z rules applied here, so that every host reads and writes the
// same bytes. A line can be looked at where it lies in the buffer, without a copy.
#include "platform/text_file.h"
#include "platform/host_file.h"
#include "platform/write_all.h"

#include <string.h>

struct text_file {
    int in_use;        // 0 when the slot is free
    int fd;
    int writing;
    int lf_only;       // written as given: a line feed gets no carriage return
    int failed;        // a write or a read failed: close reports a failed write
    int at_end;        // end of file, a read error or a Ctrl-Z was met
    size_t pos, len;   // the unread part of the buffer when reading, the filled part when writing
    size_t special;    // reading: no CR or Ctrl-Z lies between pos and it (len when none is left)
    char *buf;         // the host's buffer of this slot, host_buffer_size bytes
};

namespace {

int open_failure = 0;

text_file files[TEXT_FILES];
static_assert(static_cast<int>(TEXT_FILES) <= static_cast<int>(HOST_BUFFERS), "a buffer for every text file");

const char CTRL_Z = 0x1A;

// Index of the first CR or Ctrl-Z at or after `from` in the filled buffer, len when none.
size_t next_special(const text_file *f, size_t from)
{
    size_t n = f->len - from;
    const char *p = f->buf + from;
    const char *cr = static_cast<const char *>(memchr(p, '\r', n));
    if (cr != nullptr)
        n = static_cast<size_t>(cr - p);
    const char *z = static_cast<const char *>(memchr(p, CTRL_Z, n));
    if (z != nullptr)
        n = static_cast<size_t>(z - p);
    return from + n;
}

// Refills the buffer of a file opened for reading; returns 0, or what host_read said when
// nothing more comes.
long refill(text_file *f)
{
    if (f->at_end)
        return -1;
    long got = host_read(f->fd, f->buf, host_buffer_size);
    if (got <= 0) {
        f->at_end = 1;
        if (got == -1)
            f->failed = 1;
        return got < 0 ? got : -1;
    }
    f->pos = 0;
    f->len = static_cast<size_t>(got);
    f->special = next_special(f, 0);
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
    if (write_all(host_write, f->fd, f->buf, f->len) < 0)
        f->failed = 1;
    f->len = 0;
    return f->failed ? -1 : 0;
}

int put_byte(text_file *f, char c)
{
    if (f->len == host_buffer_size && flush(f) < 0)
        return -1;
    f->buf[f->len++] = c;
    return 0;
}

// Opens `path` in the host mode `mode` into a free slot, to write line feeds without carriage
// returns when `lf_only` is set; returns the file or null, with the reason in open_failure.
text_file *open_file(const char *path, int mode, int lf_only)
{
    text_file *f = nullptr;
    for (text_file &slot : files)
        if (!slot.in_use) {
            f = &slot;
            break;
        }
    if (f == nullptr) {
        open_failure = TEXT_FAILED;
        return nullptr;
    }
    int fd = host_open(path, mode);
    if (fd < 0) {
        open_failure = fd == HOST_GONE ? TEXT_GONE : fd == HOST_NOT_A_FILE ? TEXT_NOT_A_FILE : TEXT_FAILED;
        return nullptr;
    }
    f->in_use = 1;
    f->buf = host_buffer(static_cast<int>(f - files));
    f->fd = fd;
    f->writing = mode == HOST_REPLACE;
    f->lf_only = lf_only;
    f->failed = 0;
    f->at_end = 0;
    f->pos = 0;
    f->len = 0;
    f->special = 0;
    // The first block is read at once: it costs nothing extra, and a directory that the host lets
    // a program open shows itself here without a status call.
    if (!f->writing && refill(f) == HOST_NOT_A_FILE) {
        host_close(fd, 0);
        f->in_use = 0;
        open_failure = TEXT_NOT_A_FILE;
        return nullptr;
    }
    return f;
}

}  // namespace

text_file *text_open(const char *path, const char *mode)
{
    int writing = mode[0] == 'w';
    return open_file(path, writing ? HOST_REPLACE : HOST_READ, writing && mode[1] == 'b');
}

text_file *text_open_listed(const char *path)
{
    return open_file(path, HOST_READ_LISTED, 0);
}

int text_open_failure()
{
    return open_failure;
}

int text_read_failed(text_file *f)
{
    return !f->writing && f->failed;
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

namespace {

// The body of text_gets: returns the number of bytes read into `buf`, not terminated.
int read_piece(char *buf, int size, text_file *f)
{
    int n = 0;
    while (n < size - 1) {
        // Plain bytes are copied straight from the buffer; only CR, LF and Ctrl-Z need a look.
        if (f->pos < f->len) {
            size_t avail = f->len - f->pos;
            size_t room = static_cast<size_t>(size - 1 - n);
            if (avail > room)
                avail = room;
            // The next CR or Ctrl-Z is looked for once per stretch, so a plain line costs one
            // memchr for its line feed.
            if (f->special < f->pos)
                f->special = next_special(f, f->pos);
            if (avail > f->special - f->pos)
                avail = f->special - f->pos;
            const char *start = f->buf + f->pos;
            const char *lf = static_cast<const char *>(memchr(start, '\n', avail));
            size_t run = lf != nullptr ? static_cast<size_t>(lf - start) + 1 : avail;
            memcpy(buf + n, start, run);
            n += static_cast<int>(run);
            f->pos += run;
            if (lf != nullptr || n == size - 1)
                break;
        }
        int c = text_getc(f);
        if (c < 0)
            break;
        buf[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return n;
}

}  // namespace

char *text_gets(char *buf, int size, text_file *f)
{
    int n = read_piece(buf, size, f);
    if (n == 0)
        return nullptr;
    buf[n] = '\0';
    return buf;
}

const char *text_line(text_file *f, char *spill, int size, int *len)
{
    if (f->pos == f->len && refill(f) < 0)
        return nullptr;
    if (f->special < f->pos)
        f->special = next_special(f, f->pos);
    const size_t room = static_cast<size_t>(size - 1);
    size_t avail = f->len - f->pos;
    if (avail > room)
        avail = room;
    char *start = f->buf + f->pos;
    const size_t plain = f->special - f->pos;
    const char *lf = static_cast<const char *>(memchr(start, '\n', plain < avail ? plain : avail));
    size_t n = 0;
    if (lf != nullptr) {
        n = static_cast<size_t>(lf - start) + 1;
        f->pos += n;
    } else if (plain >= room && avail == room) {
        // A full piece of plain bytes.
        n = room;
        f->pos += n;
    } else if (plain < avail && f->buf[f->special] == CTRL_Z) {
        n = plain;
        f->at_end = 1;
        f->pos = f->len;
        if (n == 0)
            return nullptr;
    } else if (plain < avail && f->special + 1 < f->len && f->buf[f->special + 1] == '\n') {
        // CR LF: the line feed takes the carriage return's place, which has been read.
        f->buf[f->special] = '\n';
        n = plain + 1;
        f->pos = f->special + 2;
    } else {
        // The line runs past the buffer, or holds a carriage return of its own.
        *len = read_piece(spill, size, f);
        return *len != 0 ? spill : nullptr;
    }
    *len = static_cast<int>(n);
    return start;
}

int text_write(text_file *f, const char *text, size_t len)
{
    for (size_t i = 0; i < len && !f->failed; ++i) {
        if (text[i] == '\n' && !f->lf_only)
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
    if (host_close(f->fd, result == 0) < 0)
        result = -1;
    f->in_use = 0;
    return result;
}

void text_discard(text_file *f)
{
    host_close(f->fd, 0);
    f->in_use = 0;
}

int text_remove(const char *path)
{
    return host_remove(path);
}

void text_files_reset()
{
    for (text_file &slot : files)
        if (slot.in_use) {
            host_close(slot.fd, 0);
            slot.in_use = 0;
        }
    host_files_reset();
    open_failure = 0;
}
