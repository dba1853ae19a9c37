// Paths on DOS: DOS itself takes either separator and folds case, so a path goes to it as the
// program names it and there is never anything to resolve or to remember.
#include "platform/host_path.h"

char *host_path(const char *path, char *out, size_t size) { return path_copy(path, out, size); }
char *host_path_folded(const char *, char *, size_t) { return nullptr; }
char *host_path_to_write(const char *path, char *out) { return path_copy(path, out, HOST_PATHSIZE); }
char *host_path_shared(const char *path, char *out, size_t size) { return path_copy(path, out, size); }
void host_path_reset() {}
