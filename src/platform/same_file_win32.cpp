// Telling two names apart on a Windows host: a name that exists is its volume and file index, of
// the name itself and not of what a link points to; any other name is its full path, whose case
// Windows ignores.
#include "platform/same_file.h"
#include "common/chars.h"
#include "platform/host_path.h"

#include <windows.h>

namespace {

struct host_name {
    int exists;
    DWORD volume, index_high, index_low;
    char full[HOST_PATHSIZE];
};

int resolve(const char *path, const char *suffix, host_name *out)
{
    char host[HOST_PATHSIZE];
    if (*path == '\0')
        path = ".\\";
    if (host_path_to_write(path, host) == nullptr)
        return -1;
    if (path_with_suffix(host, suffix, host, sizeof host) == nullptr)
        return -1;
    HANDLE h = CreateFileA(host, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    out->exists = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (out->exists) {
        out->volume = info.dwVolumeSerialNumber;
        out->index_high = info.nFileIndexHigh;
        out->index_low = info.nFileIndexLow;
        return 0;
    }
    DWORD got = GetFullPathNameA(host, sizeof out->full, out->full, nullptr);
    return got > 0 && got < sizeof out->full ? 0 : -1;
}

}  // namespace

int same_file(const char *a, const char *a_suffix, const char *b, const char *b_suffix)
{
    host_name x, y;
    if (resolve(a, a_suffix, &x) < 0 || resolve(b, b_suffix, &y) < 0 || x.exists != y.exists)
        return 0;
    if (x.exists)
        return x.volume == y.volume && x.index_high == y.index_high && x.index_low == y.index_low;
    return fold_equal(x.full, y.full);
}
