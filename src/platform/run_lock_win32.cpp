// The run lock on a Windows host: the lock file is held open with no sharing, which Windows lets
// go of when the process ends.
#include "platform/run_lock.h"
#include "platform/host_path.h"

#include <windows.h>

#include <string.h>

int run_lock(const char *path)
{
    char host[HOST_PATHSIZE];
    if (host_path_to_write(path, host) == nullptr || strlen(host) + 6 > sizeof host)
        return RUN_UNLOCKED;
    DWORD attributes = GetFileAttributesA(host);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return RUN_UNLOCKED;
    memcpy(host + strlen(host), ".lock", 6);
    // The handle stays open, and so the lock held, for the rest of the process.
    HANDLE h = CreateFileA(host, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE)
        return RUN_LOCKED;
    return GetLastError() == ERROR_SHARING_VIOLATION ? RUN_BUSY : RUN_UNLOCKED;
}
