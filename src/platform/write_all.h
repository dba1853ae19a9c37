// Writing a buffer whole through a call that may write only part of it, for the host files and
// the DOS runtime's standard streams. It lives in this header alone so that the DOS runtime,
// which links nothing of the platform layer, takes nothing else with it.
#ifndef ARTSIFT_PLATFORM_WRITE_ALL_H
#define ARTSIFT_PLATFORM_WRITE_ALL_H

#include <stddef.h>

// Writes the `size` bytes of `buf` to `fd` with `write` (called as write(fd, bytes, count) and
// returning how many it wrote, or -1), again for what each call left; returns 0, or -1 when a
// call failed or wrote nothing.
template <typename write_call>
int write_all(write_call write, int fd, const char *buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        long put = write(fd, buf + done, size - done);
        if (put <= 0)
            return -1;
        done += static_cast<size_t>(put);
    }
    return 0;
}

#endif
