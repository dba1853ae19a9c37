// Turns a path as the program names it (either separator, case-insensitive names, a drive such
// as c: taken as a directory of that name) into the host path that names the same file; and,
// for the hosts' bodies, copies host paths and adds suffixes to them.
#ifndef ARTSIFT_PLATFORM_HOST_PATH_H
#define ARTSIFT_PLATFORM_HOST_PATH_H

#include <stddef.h>

enum { HOST_PATHSIZE = 1024 };

// Writes into `out` (of `size` bytes) the host form of `path`: either separator made the host's,
// a drive such as c: made a directory of that name, and a directory part that an earlier call of
// host_path_folded resolved replaced by what it resolved to. Touches no file system. Returns
// `out`, or null when the result does not fit.
char *host_path(const char *path, char *out, size_t size);

// Writes into `out` the host path whose every component is the one written or, where that does
// not exist, the host entry that differs from it only in the case of A to Z, and remembers the
// resolved directory part for host_path. Returns `out`, or null when no such path exists or it
// does not fit. Callers try host_path first and this only when that finds nothing.
char *host_path_folded(const char *path, char *out, size_t size);

// Writes into `out` (of HOST_PATHSIZE bytes) the host path that writing `path` replaces or
// creates: the file as host_path_folded finds it, or, for a new file, the name as written in its
// directory as that resolves, so that writing replaces a file of another case instead of adding
// a second one. Returns `out`, or null when there is no such directory or it does not fit.
char *host_path_to_write(const char *path, char *out);

// Writes into `out` (of `size` bytes) the path under which another program of the host, such as
// a shell script's cp, finds what this program reads under `path`: where the host's own file
// calls resolve names alike for every program, `path` as it is; where this program resolves
// them itself, its host form as host_path gives it where that exists, else as host_path_folded
// finds it, else as host_path gives it. Returns `out`, or null when it does not fit.
char *host_path_shared(const char *path, char *out, size_t size);

// Forgets the remembered directory, for tests.
void host_path_reset();

// Shared by the hosts' bodies (host_path.cpp). Copies `path` into `out` (of `size` bytes);
// returns `out`, or null when it does not fit.
char *path_copy(const char *path, char *out, size_t size);

// Writes `path` with `suffix` added into `out` (of `size` bytes), which may be `path` itself;
// returns `out`, or null when it does not fit.
char *path_with_suffix(const char *path, const char *suffix, char *out, size_t size);

#endif
