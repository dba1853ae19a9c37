// Reading ahead on a Windows host: each helper is a thread that lists the directory with a
// search of its own and, for each file the pacing (read_ahead_threads.cpp) hands it, opens it,
// reads its first block into a buffer of its own and closes it, so that the block is in the
// cache when the scan reads it. The helpers hold handles of the system's, not descriptors of the
// C runtime's table that the scan opens its files in, so that they never take one of the scan's.
#include "platform/read_ahead_host.h"
#include "platform/host_path.h"

#include <windows.h>

#include <string.h>

namespace {

struct helper {
    HANDLE thread;
    HANDLE room;  // released to wake the helper from its wait
    char block[READ_AHEAD_BYTES];
};

helper helpers[READ_AHEAD_THREADS];
char dir_path[HOST_PATHSIZE];  // the host directory, its separator at the end
size_t dir_len = 0;

DWORD WINAPI read_ahead(LPVOID arg)
{
    helper *h = static_cast<helper *>(arg);
    const int index = static_cast<int>(h - helpers);
    char path[HOST_PATHSIZE + MAX_PATH];
    memcpy(path, dir_path, dir_len);
    memcpy(path + dir_len, "*", 2);
    WIN32_FIND_DATAA w;
    HANDLE search = FindFirstFileA(path, &w);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (w.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        read_ahead_step step = read_ahead_next(index, w.cFileName);
        if (step == READ_AHEAD_END)
            break;
        size_t name_len = strlen(w.cFileName);
        if (step == READ_AHEAD_PASS || dir_len + name_len >= sizeof path)
            continue;
        memcpy(path + dir_len, w.cFileName, name_len + 1);
        HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            continue;
        DWORD got;
        ReadFile(f, h->block, sizeof h->block, &got, nullptr);
        CloseHandle(f);
    } while (!read_ahead_stopping() && FindNextFileA(search, &w));
    FindClose(search);
    return 0;
}

}  // namespace

int host_read_ahead_dir(const char *dir)
{
    if (host_path(dir, dir_path, sizeof dir_path) == nullptr)
        return -1;
    dir_len = strlen(dir_path);
    if (dir_len > 0 && dir_path[dir_len - 1] != '\\' && dir_path[dir_len - 1] != ':') {
        if (dir_len + 1 >= sizeof dir_path)
            return -1;
        dir_path[dir_len++] = '\\';
        dir_path[dir_len] = '\0';
    }
    return 0;
}

long long host_read_ahead_clock()
{
    LARGE_INTEGER t, frequency;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&frequency);
    // Whole seconds first, so that a machine long up does not overflow the product.
    long long seconds = t.QuadPart / frequency.QuadPart, rest = t.QuadPart % frequency.QuadPart;
    return seconds * 1000000LL + rest * 1000000LL / frequency.QuadPart;
}

// The helpers' handles come from the system, not from the scan's table of descriptors.
int host_read_ahead_room()
{
    return 1;
}

int host_read_ahead_spawn(int index)
{
    helper &h = helpers[index];
    h.room = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (h.room == nullptr)
        return -1;
    h.thread = CreateThread(nullptr, 0, read_ahead, &h, 0, nullptr);
    if (h.thread == nullptr) {
        CloseHandle(h.room);
        return -1;
    }
    return 0;
}

void host_read_ahead_wait(int index)
{
    WaitForSingleObject(helpers[index].room, INFINITE);
}

void host_read_ahead_wake(int index)
{
    ReleaseSemaphore(helpers[index].room, 1, nullptr);
}

void host_read_ahead_join(int index)
{
    WaitForSingleObject(helpers[index].thread, INFINITE);
    CloseHandle(helpers[index].thread);
    CloseHandle(helpers[index].room);
}

int host_read_ahead_lacked_descriptor()
{
    return 0;
}
