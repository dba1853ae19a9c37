// The run lock on a Windows host: the lock file is held open with no sharing, which Windows lets
// go of when the process ends. A lock file that may only be read is held open to read.
#include "platform/run_lock.h"
#include "platform/host_failure.h"
#include "platform/host_path.h"

#include <windows.h>

namespace {

// Writes into `host` and `lock` (HOST_PATHSIZE bytes each) the host paths of `path` and its lock
// file; returns RUN_LOCKED when a lock is needed, else what run_lock returns.
int lock_names(const char *path, char *host, char *lock)
{
    // A folder that is missing has no room for the lock file, and the number could not be saved.
    if (host_path_to_write(path, host) == nullptr) {
        host_failure_keep(ERROR_PATH_NOT_FOUND);
        return RUN_FAILED;
    }
    if (path_with_suffix(host, RUN_LOCK_SUFFIX, lock, HOST_PATHSIZE) == nullptr) {
        host_failure_keep(ERROR_FILENAME_EXCED_RANGE);
        return RUN_FAILED;
    }
    DWORD attributes = GetFileAttributesA(host);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return RUN_UNLOCKED;
    return RUN_LOCKED;
}

}  // namespace

int run_lock_check(const char *path)
{
    char host[HOST_PATHSIZE], lock[HOST_PATHSIZE];
    int names = lock_names(path, host, lock);
    if (names != RUN_LOCKED)
        return names;
    DWORD attributes = GetFileAttributesA(lock);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        host_failure_keep(FAILURE_NOT_A_FILE);
        return RUN_FAILED;
    }
    return RUN_LOCKED;
}

int run_lock(const char *path)
{
    char host[HOST_PATHSIZE], lock[HOST_PATHSIZE];
    int names = lock_names(path, host, lock);
    if (names != RUN_LOCKED)
        return names;
    // The handle stays open, and so the lock held, for the rest of the process.
    HANDLE h = CreateFileA(lock, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (error == ERROR_ACCESS_DENIED) {
        h = CreateFileA(lock, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // One that is not there could not be made: the refusal is the reason.
        DWORD again = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        error = again == ERROR_FILE_NOT_FOUND ? error : again;
    }
    if (h != INVALID_HANDLE_VALUE)
        return RUN_LOCKED;
    if (error == ERROR_SHARING_VIOLATION)
        return RUN_BUSY;
    host_failure_keep(static_cast<long>(error));
    return RUN_FAILED;
}
