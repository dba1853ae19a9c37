// Find first / find next on DOS itself: DOS matches the 8.3 names and applies the attribute
// mask. Every search has its own disk transfer area inside its find_data and sets it before
// each call, so that a search started while another is open leaves the other's state alone.
#include "platform/dir_search.h"
#include "platform/host_failure.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_errors.h"

#include <string.h>

namespace {

// Offsets in the disk transfer area of what find first and find next found.
enum { DTA_ATTRIBUTE = 0x15, DTA_TIME = 0x16, DTA_DATE = 0x18, DTA_SIZE = 0x1A, DTA_NAME = 0x1E };

unsigned word_at(const unsigned char *p)
{
    return p[0] | static_cast<unsigned>(p[1]) << 8;
}

// Copies the entry out of the disk transfer area; returns 0, or closes the search and returns
// -1 when DOS found nothing.
int take(find_data *fd, int found)
{
    if (found < 0) {
        fd->handle = nullptr;
        return -1;
    }
    const unsigned char *dta = fd->dta;
    fd->attribute = dta[DTA_ATTRIBUTE];
    fd->time = static_cast<uint16_t>(word_at(dta + DTA_TIME));
    fd->date = static_cast<uint16_t>(word_at(dta + DTA_DATE));
    fd->size = word_at(dta + DTA_SIZE) | static_cast<uint32_t>(word_at(dta + DTA_SIZE + 2)) << 16;
    memcpy(fd->name, dta + DTA_NAME, sizeof fd->name - 1);
    fd->name[sizeof fd->name - 1] = '\0';
    return 0;
}

}  // namespace

int find_first(const char *pattern, unsigned mask, find_data *fd)
{
    fd->handle = fd->dta;
    // DOS gives every entry whole, so a lean search is an ordinary one.
    mask &= ~static_cast<unsigned>(FIND_LEAN);
    fd->mask = static_cast<unsigned char>(mask);
    dos_set_dta(fd->dta);
    int found = dos_find_first(pattern, mask);
    // "File not found" and "no more files" say the directory was searched; anything else
    // ("path not found" above all) that it could not be.
    if (found < 0 && found != -DOS_FILE_NOT_FOUND && found != -DOS_NO_MORE_FILES) {
        host_failure_keep(-found);
        fd->handle = nullptr;
        return FIND_CANNOT_SEARCH;
    }
    return take(fd, found);
}

int find_next(find_data *fd)
{
    if (fd->handle == nullptr)
        return -1;
    dos_set_dta(fd->dta);
    // "No more files" ends the search; any other error is a listing that failed.
    dos_regs r = {0x4F00, 0, 0, 0};
    int failed = dos_int21(&r) < 0;
    if (failed && r.ax != DOS_NO_MORE_FILES && r.ax != DOS_FILE_NOT_FOUND) {
        host_failure_keep(static_cast<long>(r.ax));
        fd->handle = nullptr;
        return FIND_CANNOT_SEARCH;
    }
    return take(fd, failed ? -1 : 0);
}

int find_name(const char *path, unsigned mask, find_data *fd)
{
    // Find first with a plain name is the look-up itself, and leaves nothing open.
    return find_first(path, mask, fd) == 0 ? 0 : FIND_NONE;
}

void find_close(find_data *fd)
{
    // DOS keeps nothing open for a search: its state is the disk transfer area.
    fd->handle = nullptr;
}
