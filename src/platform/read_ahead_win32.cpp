// Reading ahead on a Windows host: helper threads list the directory, each with a search of its
// own, and for each wanted file at most READ_AHEAD_FILES ahead of the scan, one of them opens it,
// reads its first block into a buffer of its own and closes it, so that the block is in the
// cache when the scan reads it. The helpers start only once the scan is seen waiting for the
// disk, and a helper that finds the scan past an entry only lists it. The helpers hold handles of
// the system's, not descriptors of the C runtime's table that the scan opens its files in, so
// that they never take one of the scan's.
#include "platform/read_ahead.h"
#include "platform/host_path.h"

#include <windows.h>

#include <string.h>

namespace {

// Opening a cold file waits for its directory entry and record to be read; each helper takes
// every READ_AHEAD_THREADS-th wanted file.
struct helper {
    HANDLE thread;
    // A helper as far ahead as it may be waits on `room` until the scan has taken `wake_at`
    // files (0 while it does not wait), which is half the distance on, so that a release, a call
    // of its own, comes once for every READ_AHEAD_FILES / 2 files rather than for each one.
    HANDLE room;
    volatile LONG wake_at;
    int index;
    char block[READ_AHEAD_BYTES];
};

helper helpers[READ_AHEAD_THREADS];
int running = 0;  // helpers started
int armed = 0;    // read_ahead_start was called and read_ahead_stop not yet
LARGE_INTEGER probe_start;  // when the scan had taken the last multiple of READ_AHEAD_PROBE
read_ahead_wanted wanted_name = nullptr;
char dir_path[HOST_PATHSIZE];  // the host directory, its separator at the end
size_t dir_len = 0;
volatile LONG taken = 0;
volatile LONG stopping = 0;

DWORD WINAPI read_ahead(LPVOID arg)
{
    helper *h = static_cast<helper *>(arg);
    char path[HOST_PATHSIZE + MAX_PATH];
    memcpy(path, dir_path, dir_len);
    memcpy(path + dir_len, "*", 2);
    WIN32_FIND_DATAA w;
    HANDLE search = FindFirstFileA(path, &w);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    LONG listed = 0;
    do {
        if ((w.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !wanted_name(w.cFileName))
            continue;
        if (listed++ % READ_AHEAD_THREADS != h->index || listed <= taken)
            continue;
        if (listed > taken + READ_AHEAD_FILES) {
            const LONG want = listed - READ_AHEAD_FILES / 2;
            InterlockedExchange(&h->wake_at, want);
            while (taken < want && !stopping)
                WaitForSingleObject(h->room, INFINITE);
            InterlockedExchange(&h->wake_at, 0);
        }
        if (stopping)
            break;
        size_t name_len = strlen(w.cFileName);
        if (dir_len + name_len >= sizeof path)
            continue;
        memcpy(path + dir_len, w.cFileName, name_len + 1);
        HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            continue;
        DWORD got;
        ReadFile(f, h->block, sizeof h->block, &got, nullptr);
        CloseHandle(f);
    } while (!stopping && FindNextFileA(search, &w));
    FindClose(search);
    return 0;
}

// Starts the helpers.
void start_helpers()
{
    for (int i = 0; i < READ_AHEAD_THREADS; ++i) {
        helper &h = helpers[i];
        h.index = i;
        h.wake_at = 0;
        h.room = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
        if (h.room == nullptr)
            break;
        h.thread = CreateThread(nullptr, 0, read_ahead, &h, 0, nullptr);
        if (h.thread == nullptr) {
            CloseHandle(h.room);
            break;
        }
        ++running;
    }
}

}  // namespace

int read_ahead_start(const char *dir, read_ahead_wanted wanted)
{
    if (armed || host_path(dir, dir_path, sizeof dir_path) == nullptr)
        return -1;
    dir_len = strlen(dir_path);
    if (dir_len > 0 && dir_path[dir_len - 1] != '\\' && dir_path[dir_len - 1] != ':') {
        if (dir_len + 1 >= sizeof dir_path)
            return -1;
        dir_path[dir_len++] = '\\';
        dir_path[dir_len] = '\0';
    }
    wanted_name = wanted;
    taken = 0;
    stopping = 0;
    QueryPerformanceCounter(&probe_start);
    armed = 1;
    return 0;
}

void read_ahead_taken()
{
    if (!armed)
        return;
    LONG now = InterlockedIncrement(&taken);
    if (running == 0) {
        if (now % READ_AHEAD_PROBE != 0)
            return;
        LARGE_INTEGER t, frequency;
        QueryPerformanceCounter(&t);
        QueryPerformanceFrequency(&frequency);
        long long us = (t.QuadPart - probe_start.QuadPart) * 1000000LL / frequency.QuadPart;
        if (us > static_cast<long long>(READ_AHEAD_PROBE) * READ_AHEAD_SLOW_US)
            start_helpers();
        probe_start = t;
        return;
    }
    for (int i = 0; i < running; ++i) {
        helper &h = helpers[i];
        LONG want = h.wake_at;
        // The exchange lets one release through for each wait.
        if (want != 0 && now >= want && InterlockedExchange(&h.wake_at, 0) != 0)
            ReleaseSemaphore(h.room, 1, nullptr);
    }
}

int read_ahead_let_go()
{
    return 0;
}

void read_ahead_stop()
{
    armed = 0;
    if (running == 0)
        return;
    InterlockedExchange(&stopping, 1);
    for (int i = 0; i < running; ++i)
        ReleaseSemaphore(helpers[i].room, 1, nullptr);
    for (int i = 0; i < running; ++i) {
        WaitForSingleObject(helpers[i].thread, INFINITE);
        CloseHandle(helpers[i].thread);
        CloseHandle(helpers[i].room);
    }
    running = 0;
}
