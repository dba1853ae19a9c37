// The fuzz targets' own bodies of the run's two ways of ending early. stop_run formats its
// message as the program would and jumps back into the target that armed it; the assertion
// stop aborts, so that libFuzzer reports it with a stack and keeps the input.
#include "support.h"

#include "common/stop.h"
#include "platform/assert_stop.h"

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

const char PROGRAM_NAME[] = "artsift";

jmp_buf *stop_target = nullptr;
int stop_status = 0;
char stop_message[1024];

void stop_run(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(stop_message, sizeof stop_message, format, args);
    va_end(args);
    stop_status = status;
    if (stop_target == nullptr) {
        fprintf(stderr, "stop_run outside a stage that may stop: %s", stop_message);
        abort();
    }
    longjmp(*stop_target, 1);
}

void assert_stop(const char *condition, const char *file, int line)
{
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    abort();
}

namespace {

std::string dir;

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

void remove_dir()
{
    if (!dir.empty())
        nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string &fuzz_dir()
{
    if (dir.empty()) {
        const char *base = getenv("TMPDIR");
        std::string name = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/artsift-fuzz-XXXXXX";
        if (mkdtemp(&name[0]) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        dir = name;
        atexit(remove_dir);
    }
    return dir;
}

void write_bytes(const std::string &path, const uint8_t *data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot create a scratch file");
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(fd, data + done, size - done);
        check(put > 0, "cannot write a scratch file");
        done += static_cast<size_t>(put);
    }
    close(fd);
}

int open_descriptors()
{
    // Directories do not count: the text files keep the directory of the last file opened open on
    // purpose.
    DIR *d = opendir("/proc/self/fd");
    check(d != nullptr, "cannot list /proc/self/fd");
    int count = 0;
    while (struct dirent *e = readdir(d)) {
        struct stat st;
        if (e->d_name[0] != '.' && fstatat(dirfd(d), e->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode))
            ++count;
    }
    closedir(d);
    return count;
}

void check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "finding: %s\n", what);
        abort();
    }
}
