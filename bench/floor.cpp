// The least work a scan of a spool directory can do, to time the real scan against.
//
//   floor [--list] [--names] [--paths] [--drop] DIR
//
// Lists DIR once with readdir, takes the status of each entry with one fstatat, and for each
// regular file opens it, reads its first 4 KiB into one buffer and closes it. With --list it
// stops after the status (the listing floor). With --names it takes no status either, where the
// listing gives the entry's kind (the names floor: what a scan that trusts d_type pays to list
// the directory). With --paths the status and the open go by the
// full path DIR/NAME instead of relative to the open directory, as a program that only keeps
// path strings must do. With --drop it reads nothing and asks the kernel to drop the cached pages
// of every regular file instead (posix_fadvise DONTNEED), for a cold run where the page cache
// cannot be emptied whole. Prints the number of entries, regular files and bytes read.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    bool list_only = false;
    bool names_only = false;
    bool by_path = false;
    bool drop = false;
    const char *dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--list") == 0)
            list_only = true;
        else if (strcmp(argv[i], "--names") == 0)
            names_only = true;
        else if (strcmp(argv[i], "--paths") == 0)
            by_path = true;
        else if (strcmp(argv[i], "--drop") == 0)
            drop = true;
        else if (dir == nullptr)
            dir = argv[i];
        else
            dir = "";
    }
    if (dir == nullptr || *dir == '\0') {
        fprintf(stderr, "usage: floor [--list] [--names] [--paths] [--drop] DIR\n");
        return 2;
    }

    DIR *d = opendir(dir);
    if (d == nullptr) {
        perror(dir);
        return 1;
    }
    const int dfd = dirfd(d);
    size_t dir_len = strlen(dir);
    char path[4096];
    if (dir_len + 2 > sizeof path) {
        fprintf(stderr, "floor: directory name too long\n");
        return 1;
    }
    memcpy(path, dir, dir_len);
    if (dir_len == 0 || path[dir_len - 1] != '/')
        path[dir_len++] = '/';

    static char block[4096];
    unsigned long entries = 0, files = 0;
    unsigned long long bytes = 0;
    while (struct dirent *e = readdir(d)) {
        ++entries;
        const char *name = e->d_name;
        if (by_path) {
            size_t n = strlen(name);
            if (dir_len + n + 1 > sizeof path)
                continue;
            memcpy(path + dir_len, name, n + 1);
            name = path;
        }
        if (names_only && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) {
            files += e->d_type == DT_REG;
            continue;
        }
        struct stat st;
        if (fstatat(by_path ? AT_FDCWD : dfd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        ++files;
        if (list_only || names_only)
            continue;
        int fd = by_path ? open(name, O_RDONLY) : openat(dfd, name, O_RDONLY);
        if (fd < 0)
            continue;
        if (drop) {
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            close(fd);
            continue;
        }
        ssize_t got = read(fd, block, sizeof block);
        if (got > 0)
            bytes += static_cast<unsigned long long>(got);
        close(fd);
    }
    closedir(d);
    printf("%lu entries, %lu regular files, %llu bytes read\n", entries, files, bytes);
    return 0;
}
