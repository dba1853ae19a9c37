// DOS text files on a POSIX host: a fixed table of files, each with its own buffer, read and
// written through the host's descriptors with the DOS line-end and Ctrl-Z rules applied here.
#include "platform/text_file.h"
#include "platform/host_path.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Drops the no-blocking flag the file was opened with: a pipe that has a writer is read, or
// written, at the writer's pace.
void make_blocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// Refills the buffer of a file opened for reading; returns 0, or -1 when nothing more comes
// (errno tells a directory, EISDIR, from the end of the file).
int refill(text_file *f)
{
    if (f->at_end)
        return -1;
    ssize_t got;
    for (;;) {
        got = read(f->fd, f->buf, sizeof f->buf);
        if (got < 0 && errno == EAGAIN)
            make_blocking(f->fd);
        else if (!(got < 0 && errno == EINTR))
            break;
    }
    if (got <= 0) {
        f->at_end = 1;
        if (got == 0)
            errno = 0;
        return -1;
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
        ssize_t put = write(f->fd, f->buf + done, f->len - done);
        if (put < 0 && errno == EAGAIN)
            make_blocking(f->fd);
        if (put < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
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

// Opens the host file that `path` names: the name as written, else the entry that differs from
// it only in case, so that writing replaces a file of another case instead of adding a second
// one. A file to be created goes into its directory as that resolves, under the name as written.
int open_host(const char *path, int flags)
{
    char host[HOST_PATHSIZE];
    if (host_path(path, host, sizeof host) == nullptr)
        return -1;
    int fd = open(host, flags & ~O_CREAT);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR))
        return fd;
    if (host_path_folded(path, host, sizeof host) != nullptr)
        return open(host, flags & ~O_CREAT);
    if (!(flags & O_CREAT) || host_path(path, host, sizeof host) == nullptr)
        return -1;
    fd = open(host, flags, 0666);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    size_t dir = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '/' || path[i] == '\\' || (i == 1 && path[i] == ':'))
            dir = i + 1;
    char dir_part[HOST_PATHSIZE];
    if (dir == 0 || dir >= sizeof dir_part)
        return -1;
    memcpy(dir_part, path, dir);
    dir_part[dir] = '\0';
    if (host_path_folded(dir_part, host, sizeof host) == nullptr)
        return -1;
    size_t len = strlen(host), name = strlen(path + dir);
    if (len + name + 1 > sizeof host)
        return -1;
    memcpy(host + len, path + dir, name + 1);
    return open(host, flags, 0666);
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
    // Opening without blocking keeps a FIFO with no writer (or reader) from holding the run; a
    // pipe that is really being fed is waited for once it is open.
    int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK : O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    int fd = open_host(path, flags);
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
    if (!writing && refill(f) < 0 && errno == EISDIR) {
        close(fd);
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
            size_t run = 0;
            while (run < avail && start[run] != '\n' && start[run] != '\r' && start[run] != CTRL_Z)
                ++run;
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
    if (close(f->fd) < 0)
        result = -1;
    f->fd = -1;
    return result;
}

int text_remove(const char *path)
{
    char host[HOST_PATHSIZE];
    struct stat st;
    if (host_path(path, host, sizeof host) == nullptr)
        return -1;
    if (stat(host, &st) < 0 && (host_path_folded(path, host, sizeof host) == nullptr || stat(host, &st) < 0))
        return -1;
    return S_ISREG(st.st_mode) ? unlink(host) : -1;
}

void text_files_reset()
{
    for (text_file &slot : files)
        if (slot.fd >= 0) {
            close(slot.fd);
            slot.fd = -1;
        }
}
