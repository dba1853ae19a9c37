// The permissions of a file of secrets on a POSIX host: the bits of other users.
#include "platform/private_file.h"
#include "platform/host_failure.h"

#include <errno.h>

#include <sys/stat.h>

int others_may_use(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0) {
        host_failure_keep(errno);
        return -1;
    }
    return (st.st_mode & 07) != 0 ? 1 : 0;
}
