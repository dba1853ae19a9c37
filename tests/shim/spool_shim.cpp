// A test double of the host around a run, preloaded into the program (LD_PRELOAD), that makes the
// races and passing faults of a news spool, and the pace of a news server, happen at a set point
// instead of by chance. Each is set by an environment variable of the child:
//   SHIM_ARRIVE_FROM=DIR SHIM_ARRIVE_AFTER=N SHIM_ARRIVE_HIDDEN=a,b
//       after the first listing has given N entries, every file of DIR is moved into the listed
//       directory; the ones named in SHIM_ARRIVE_HIDDEN are never given by that listing (as
//       files that sort before its cursor), the others are given once before it ends.
//   SHIM_FAIL=name:call:ERRNO,...   (call: open, read or stat; ERRNO: EACCES, EIO, EMFILE)
//       opening, reading or taking the status of the article `name` fails so (a status call
//       fails as it does for a link whose target lies in a directory that may not be searched).
//   SHIM_VANISH=1       every article is deleted just before it is opened.
//   SHIM_FIFO=name      the article `name` is made a FIFO, with a writer that never writes, just
//                       before it is opened.
//   SHIM_LOCK_PROBE=FILE  when the first listing starts, another lock of FILE is tried, as a
//                       second run would; SHIM_LOG then says "lock busy" or "lock free".
//   SHIM_KILL_AT_RENAME=N  the process kills itself just before its Nth rename.
//   SHIM_SIGNAL_AFTER_RENAME=N:SIG  the process sends itself signal number SIG just after its Nth
//                       rename, as a signal from outside landing there would.
//   SHIM_RENAME_FAIL=NAME  a rename onto a file whose last component is NAME fails with EBUSY,
//                       as a rename onto a mount point does.
//   SHIM_WINDOW_LOG=FILE  at exit, FILE gets a line with the microseconds from the process's last
//                       rename to its exit, if it renamed anything.
//   SHIM_DENY_NEW=1     creating a file whose name ends in ".new" fails with EACCES, as in a
//                       directory that may not be written.
//   SHIM_READ_ONLY=NAME opening a file whose last component is NAME to write, or creating it,
//                       fails with EACCES, as for a file of another user that may only be read.
//   SHIM_SLOW_US=N      every open of an article first spins N microseconds, as a cold disk
//                       would make it wait, so that the read-ahead helpers start.
//   SHIM_LIST_FAIL_AFTER=N  once the first listing has given N entries, its reads of the
//                       directory fail with EIO, as a disk going bad would make them.
//   SHIM_OPENDIR_FAIL=N  the Nth directory opened by path cannot be opened (EACCES), as when the
//                       spool's permissions change between two listings.
//   SHIM_RESOLVE=NAME:PORT  the host name NAME resolves to ::1 at port PORT first, then to
//                       127.0.0.1 at the port asked for, as a name with both loopbacks does.
//   SHIM_LOG=FILE       at exit, FILE gets a line "opendir PATH" for every directory opened by
//                       path, in order, and "helpers opened articles" if a helper thread did.
//   SHIM_RECV_CLOCK_MS=N  the monotonic clock that the program reads runs N ms further ahead
//                       for every recv that gives it bytes, as if each had come that long after
//                       the one before: a server's pace in the program's time, whatever the
//                       machine's, while every wait still lasts as long as the program asks.
//   SHIM_NO_LIBRARY=NAME  loading the shared library NAME at run time (dlopen) fails, as on a
//                       host where it is not installed.
// Articles are what the program opens relative to an open directory (openat), and the names
// whose status it takes. Beyond the articles, the listings and the directories named above, only
// files opened by path (the .new and read-only refusals), renames (the kill, the signal, the
// refusal and the window), the look-up of the one name, the clock and recv for the server's pace,
// and the loading of the library named are touched. The settings are read once, when the double
// is loaded. Only the program's main thread is seen: the calls of a helper thread (the
// read-ahead) go straight to the host, renames aside, so that what happens to the scan does not
// depend on the helper's pace.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int on_helper_thread()
{
    return gettid() != getpid();
}

const int MAXNAMES = 64;

struct name_list {
    int count;
    char names[MAXNAMES][256];
};

int listed(const name_list &l, const char *name)
{
    for (int i = 0; i < l.count; ++i)
        if (strcmp(l.names[i], name) == 0)
            return 1;
    return 0;
}

void split(const char *text, name_list *l)
{
    l->count = 0;
    while (text != nullptr && *text != '\0' && l->count < MAXNAMES) {
        size_t len = strcspn(text, ",");
        snprintf(l->names[l->count++], sizeof l->names[0], "%.*s", static_cast<int>(len), text);
        text += len;
        if (*text == ',')
            ++text;
    }
}

// The settings, by their names in the environment; each is read once, as its text (null when
// unset) and that text as a number (0 when unset).
enum setting_id {
    ARRIVE_FROM, ARRIVE_AFTER, ARRIVE_HIDDEN, FAIL, VANISH, FIFO, LOCK_PROBE, KILL_AT_RENAME,
    SIGNAL_AFTER_RENAME, RENAME_FAIL, WINDOW_LOG, DENY_NEW, READ_ONLY, SLOW_US, LIST_FAIL_AFTER, OPENDIR_FAIL,
    LOG, RESOLVE, RECV_CLOCK_MS, NO_LIBRARY, SETTINGS
};
const char *const SETTING_NAMES[SETTINGS] = {
    "SHIM_ARRIVE_FROM", "SHIM_ARRIVE_AFTER", "SHIM_ARRIVE_HIDDEN", "SHIM_FAIL", "SHIM_VANISH", "SHIM_FIFO",
    "SHIM_LOCK_PROBE", "SHIM_KILL_AT_RENAME", "SHIM_SIGNAL_AFTER_RENAME", "SHIM_RENAME_FAIL", "SHIM_WINDOW_LOG",
    "SHIM_DENY_NEW", "SHIM_READ_ONLY", "SHIM_SLOW_US", "SHIM_LIST_FAIL_AFTER", "SHIM_OPENDIR_FAIL", "SHIM_LOG",
    "SHIM_RESOLVE", "SHIM_RECV_CLOCK_MS", "SHIM_NO_LIBRARY",
};
struct setting {
    const char *text;
    long number;
};
setting settings[SETTINGS];

const char *text(setting_id id)
{
    return settings[id].text;
}

long number(setting_id id)
{
    return settings[id].number;
}

// The first listing and what happens to it.
DIR *first = nullptr;
long given = 0;
int arrived = 0;
name_list hidden, pending;  // pending: arrivals not hidden and not yet given
struct dirent64 made;        // an arrival given by the shim itself

char opened[4096];  // "opendir PATH" lines
size_t opened_len = 0;
int first_done = 0;
int fifo_writer = -1;
const char *lock_seen = nullptr;  // what the lock probe found
long renames = 0;
long long last_rename_us = -1;
std::atomic<long> helper_opens{0};

std::atomic<long long> clock_ahead_ms{0};  // how far the recvs have put the clock ahead

// The host's own clock, which the program's is ahead of.
int real_clock(clockid_t id, struct timespec *t)
{
    static auto real = next<int (*)(clockid_t, struct timespec *)>("clock_gettime");
    return real(id, t);
}

long long now_us()
{
    struct timespec t;
    real_clock(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

void probe_lock()
{
    const char *path = text(LOCK_PROBE);
    if (path == nullptr || lock_seen != nullptr)
        return;
    int fd = next<int (*)(const char *, int, ...)>("open")(path, O_RDWR | O_CLOEXEC);
    lock_seen = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK ? "lock busy" : "lock free";
    if (fd >= 0)
        next<int (*)(int)>("close")(fd);
}

// Faults: per article name, which call fails with which errno; descriptors of faulty reads.
enum { ON_OPEN, ON_READ, ON_STAT };
struct fault {
    char name[256];
    int call;
    int error;
};
fault faults[MAXNAMES];
int fault_count = 0;
int read_faults[1024];

int error_named(const char *name)
{
    if (strcmp(name, "EACCES") == 0)
        return EACCES;
    if (strcmp(name, "EIO") == 0)
        return EIO;
    if (strcmp(name, "EMFILE") == 0)
        return EMFILE;
    return EPERM;
}

// The faults that SHIM_FAIL sets.
void parse_faults()
{
    name_list items;
    split(text(FAIL), &items);
    for (int i = 0; i < items.count; ++i) {
        char name[256], call[16], error[16];
        if (sscanf(items.names[i], "%255[^:]:%15[^:]:%15s", name, call, error) != 3)
            continue;
        fault &f = faults[fault_count++];
        snprintf(f.name, sizeof f.name, "%s", name);
        f.call = strcmp(call, "read") == 0 ? ON_READ : strcmp(call, "stat") == 0 ? ON_STAT : ON_OPEN;
        f.error = error_named(error);
    }
}

void arrive(DIR *d)
{
    const char *from = text(ARRIVE_FROM);
    arrived = 1;
    if (from == nullptr)
        return;
    auto real_readdir = next<struct dirent64 *(*)(DIR *)>("readdir64");
    DIR *src = next<DIR *(*)(const char *)>("opendir")(from);
    if (src == nullptr)
        return;
    while (struct dirent64 *e = real_readdir(src)) {
        if (e->d_name[0] == '.')
            continue;
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", from, e->d_name);
        if (renameat(AT_FDCWD, path, dirfd(d), e->d_name) == 0 && !listed(hidden, e->d_name) &&
            pending.count < MAXNAMES)
            snprintf(pending.names[pending.count++], sizeof pending.names[0], "%s", e->d_name);
    }
    closedir(src);
}

void drop_pending(const char *name)
{
    for (int i = 0; i < pending.count; ++i)
        if (strcmp(pending.names[i], name) == 0) {
            memmove(pending.names[i], pending.names[i + 1], sizeof pending.names[0] * (pending.count - i - 1));
            --pending.count;
            return;
        }
}

// The listing whose reads fail, and how many entries it has given.
DIR *failing = nullptr;
int failing_done = 0;
long failing_given = 0;

// Returns 1 when this read of `d` is to fail.
int list_fails(DIR *d)
{
    if (text(LIST_FAIL_AFTER) == nullptr)
        return 0;
    if (failing == nullptr && !failing_done)
        failing = d;
    return d == failing && failing_given++ >= number(LIST_FAIL_AFTER);
}

long opendirs = 0;

struct dirent64 *shim_readdir(DIR *d)
{
    auto real_readdir = next<struct dirent64 *(*)(DIR *)>("readdir64");
    probe_lock();
    if (list_fails(d)) {
        errno = EIO;
        return nullptr;
    }
    if (first == nullptr && !first_done && text(ARRIVE_FROM) != nullptr)
        first = d;
    if (d != first)
        return real_readdir(d);
    if (!arrived && given >= number(ARRIVE_AFTER))
        arrive(d);
    for (;;) {
        struct dirent64 *e = real_readdir(d);
        if (e == nullptr) {
            if (!arrived)
                arrive(d);
            if (pending.count == 0)
                return nullptr;
            memset(&made, 0, sizeof made);
            made.d_ino = 1;
            made.d_type = DT_UNKNOWN;
            snprintf(made.d_name, sizeof made.d_name, "%s", pending.names[0]);
            drop_pending(made.d_name);
            return &made;
        }
        if (arrived && listed(hidden, e->d_name))
            continue;
        drop_pending(e->d_name);
        ++given;
        return e;
    }
}

// What happens to the article `name` in the directory `dirfd` before it is opened.
int before_open(int dirfd, const char *name)
{
    if (dirfd == AT_FDCWD || strchr(name, '/') != nullptr)
        return 0;
    if (text(SLOW_US) != nullptr) {
        // A spin, not a sleep: the scan only has to be seen taking so long.
        long long until = now_us() + number(SLOW_US);
        while (now_us() < until)
            ;
    }
    for (int i = 0; i < fault_count; ++i)
        if (faults[i].call == ON_OPEN && strcmp(faults[i].name, name) == 0) {
            errno = faults[i].error;
            return -1;
        }
    if (text(VANISH) != nullptr)
        unlinkat(dirfd, name, 0);
    const char *fifo = text(FIFO);
    if (fifo != nullptr && strcmp(fifo, name) == 0 && fifo_writer < 0) {
        unlinkat(dirfd, name, 0);
        mkfifoat(dirfd, name, 0644);
        auto real_openat = next<int (*)(int, const char *, int, ...)>("openat");
        fifo_writer = real_openat(dirfd, name, O_RDWR | O_NONBLOCK);
    }
    return 0;
}

int after_open(int fd, int dirfd, const char *name)
{
    if (fd < 0 || fd >= 1024 || dirfd == AT_FDCWD)
        return fd;
    read_faults[fd] = 0;
    for (int i = 0; i < fault_count; ++i)
        if (faults[i].call == ON_READ && strcmp(faults[i].name, name) == 0)
            read_faults[fd] = faults[i].error;
    return fd;
}

// Returns -1 with errno set when the status call of `path` is to fail, else 0.
int status_fails(const char *path)
{
    if (on_helper_thread())
        return 0;
    const char *slash = strrchr(path, '/');
    const char *name = slash != nullptr ? slash + 1 : path;
    for (int i = 0; i < fault_count; ++i)
        if (faults[i].call == ON_STAT && strcmp(faults[i].name, name) == 0) {
            errno = faults[i].error;
            return -1;
        }
    return 0;
}

__attribute__((destructor)) void write_window()
{
    const char *log = text(WINDOW_LOG);
    if (log == nullptr || last_rename_us < 0)
        return;
    FILE *f = fopen(log, "a");
    if (f != nullptr) {
        fprintf(f, "%lld\n", now_us() - last_rename_us);
        fclose(f);
    }
}

__attribute__((destructor)) void write_log()
{
    const char *log = text(LOG);
    if (log == nullptr)
        return;
    FILE *f = fopen(log, "w");
    if (f != nullptr) {
        fwrite(opened, 1, opened_len, f);
        if (lock_seen != nullptr)
            fprintf(f, "%s\n", lock_seen);
        if (helper_opens.load() > 0)
            fprintf(f, "helpers opened articles\n");
        fclose(f);
    }
}

// Returns 1 when opening `path` with `flags` is refused as in a directory or of a file that may
// not be written.
int write_refused(const char *path, int flags)
{
    size_t len = strlen(path);
    if ((flags & O_CREAT) && text(DENY_NEW) != nullptr && len >= 4 && strcmp(path + len - 4, ".new") == 0)
        return 1;
    const char *read_only = text(READ_ONLY);
    const char *last = strrchr(path, '/') != nullptr ? strrchr(path, '/') + 1 : path;
    return read_only != nullptr && strcmp(last, read_only) == 0 && (flags & (O_WRONLY | O_RDWR | O_CREAT));
}

// The host's open calls: open and open64 take a path, openat and openat64 a directory as well.
enum open_call { OPEN, OPEN64, OPENAT, OPENAT64 };
const char *const OPEN_NAMES[] = {"open", "open64", "openat", "openat64"};

// Every open of the program comes here, with the arguments after `flags`: a path relative to a
// directory is an article, one without is a file of the run.
int shim_open(open_call call, int dirfd, const char *path, int flags, va_list args)
{
    mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    if (call == OPEN || call == OPEN64) {
        auto real = next<int (*)(const char *, int, ...)>(OPEN_NAMES[call]);
        if (on_helper_thread())
            return real(path, flags, mode);
        if (write_refused(path, flags)) {
            errno = EACCES;
            return -1;
        }
        return real(path, flags, mode);
    }
    auto real = next<int (*)(int, const char *, int, ...)>(OPEN_NAMES[call]);
    if (on_helper_thread()) {
        helper_opens.fetch_add(1);
        return real(dirfd, path, flags, mode);
    }
    if (before_open(dirfd, path) < 0)
        return -1;
    return after_open(real(dirfd, path, flags, mode), dirfd, path);
}

__attribute__((constructor)) void read_settings()
{
    for (int i = 0; i < SETTINGS; ++i) {
        settings[i].text = getenv(SETTING_NAMES[i]);
        settings[i].number = settings[i].text != nullptr ? atol(settings[i].text) : 0;
    }
    parse_faults();
    split(text(ARRIVE_HIDDEN), &hidden);
}

}  // namespace

extern "C" {

struct dirent *readdir(DIR *d)
{
    if (on_helper_thread())
        return next<struct dirent *(*)(DIR *)>("readdir")(d);
    return reinterpret_cast<struct dirent *>(shim_readdir(d));
}

struct dirent64 *readdir64(DIR *d)
{
    if (on_helper_thread())
        return next<struct dirent64 *(*)(DIR *)>("readdir64")(d);
    return shim_readdir(d);
}

DIR *opendir(const char *name)
{
    if (on_helper_thread())
        return next<DIR *(*)(const char *)>("opendir")(name);
    int len = snprintf(opened + opened_len, sizeof opened - opened_len, "opendir %s\n", name);
    if (len > 0 && opened_len + static_cast<size_t>(len) < sizeof opened)
        opened_len += static_cast<size_t>(len);
    if (text(OPENDIR_FAIL) != nullptr && ++opendirs == number(OPENDIR_FAIL)) {
        errno = EACCES;
        return nullptr;
    }
    return next<DIR *(*)(const char *)>("opendir")(name);
}

int closedir(DIR *d)
{
    if (on_helper_thread())
        return next<int (*)(DIR *)>("closedir")(d);
    // A later listing may get the same address: it is not the first one.
    if (d == first) {
        first = nullptr;
        first_done = 1;
    }
    if (d == failing) {
        failing = nullptr;
        failing_done = 1;
    }
    return next<int (*)(DIR *)>("closedir")(d);
}

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = shim_open(OPEN, AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = shim_open(OPEN64, AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}

int openat(int dirfd, const char *name, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = shim_open(OPENAT, dirfd, name, flags, args);
    va_end(args);
    return fd;
}

int openat64(int dirfd, const char *name, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = shim_open(OPENAT64, dirfd, name, flags, args);
    va_end(args);
    return fd;
}

ssize_t read(int fd, void *buf, size_t size)
{
    if (!on_helper_thread() && fd >= 0 && fd < 1024 && read_faults[fd] != 0) {
        errno = read_faults[fd];
        return -1;
    }
    return next<ssize_t (*)(int, void *, size_t)>("read")(fd, buf, size);
}

int stat(const char *path, struct stat *st)
{
    return status_fails(path) < 0 ? -1 : next<int (*)(const char *, struct stat *)>("stat")(path, st);
}

int stat64(const char *path, struct stat64 *st)
{
    return status_fails(path) < 0 ? -1 : next<int (*)(const char *, struct stat64 *)>("stat64")(path, st);
}

int fstatat(int dirfd, const char *path, struct stat *st, int flags)
{
    return status_fails(path) < 0 ? -1
                                  : next<int (*)(int, const char *, struct stat *, int)>("fstatat")(dirfd, path, st, flags);
}

int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags)
{
    return status_fails(path) < 0
               ? -1
               : next<int (*)(int, const char *, struct stat64 *, int)>("fstatat64")(dirfd, path, st, flags);
}

int rename(const char *from, const char *to)
{
    const char *after = text(SIGNAL_AFTER_RENAME);
    ++renames;
    if (text(KILL_AT_RENAME) != nullptr && renames == number(KILL_AT_RENAME))
        kill(getpid(), SIGKILL);
    const char *refused = text(RENAME_FAIL);
    const char *target = strrchr(to, '/') != nullptr ? strrchr(to, '/') + 1 : to;
    if (refused != nullptr && strcmp(target, refused) == 0) {
        errno = EBUSY;
        return -1;
    }
    int result = next<int (*)(const char *, const char *)>("rename")(from, to);
    last_rename_us = now_us();
    if (after != nullptr && renames == number(SIGNAL_AFTER_RENAME) && strchr(after, ':') != nullptr)
        kill(getpid(), atoi(strchr(after, ':') + 1));
    return result;
}

// The look-up of SHIM_RESOLVE's name: its two addresses, each as the host's resolver gives a
// numeric one, in one list that freeaddrinfo releases node by node.
int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    auto real = next<int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **)>("getaddrinfo");
    const char *resolve = text(RESOLVE);
    const char *colon = resolve != nullptr ? strrchr(resolve, ':') : nullptr;
    if (node == nullptr || colon == nullptr || strncmp(node, resolve, static_cast<size_t>(colon - resolve)) != 0 ||
        node[colon - resolve] != '\0')
        return real(node, service, hints, res);
    struct addrinfo numeric = {};
    numeric.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    numeric.ai_socktype = SOCK_STREAM;
    struct addrinfo *six = nullptr, *four = nullptr;
    int r = real("127.0.0.1", service, &numeric, &four);
    if (r != 0)
        return r;
    if (real("::1", colon + 1, &numeric, &six) != 0 || six == nullptr) {
        *res = four;
        return 0;
    }
    struct addrinfo *tail = six;
    while (tail->ai_next != nullptr)
        tail = tail->ai_next;
    tail->ai_next = four;
    *res = six;
    return 0;
}

ssize_t recv(int fd, void *buf, size_t size, int flags)
{
    static auto real = next<ssize_t (*)(int, void *, size_t, int)>("recv");
    ssize_t n = real(fd, buf, size, flags);
    if (n > 0)
        clock_ahead_ms.fetch_add(number(RECV_CLOCK_MS));
    return n;
}

int clock_gettime(clockid_t id, struct timespec *t)
{
    int r = real_clock(id, t);
    const long long ahead = clock_ahead_ms.load();
    if (r == 0 && id == CLOCK_MONOTONIC && ahead != 0) {
        long long ns = t->tv_nsec + ahead % 1000 * 1000000LL;
        t->tv_sec += static_cast<time_t>(ahead / 1000 + ns / 1000000000);
        t->tv_nsec = static_cast<long>(ns % 1000000000);
    }
    return r;
}

void *dlopen(const char *file, int mode)
{
    const char *missing = text(NO_LIBRARY);
    if (missing != nullptr && file != nullptr && strcmp(file, missing) == 0)
        return nullptr;
    return next<void *(*)(const char *, int)>("dlopen")(file, mode);
}

int close(int fd)
{
    if (!on_helper_thread() && fd >= 0 && fd < 1024)
        read_faults[fd] = 0;
    return next<int (*)(int)>("close")(fd);
}

}  // extern "C"
