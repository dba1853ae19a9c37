// What the host files share where a new file can be moved over an old one: the buffers, and the
// table of files being written as a new file beside the one they replace, which their close
// moves over the old one when it is kept and drops when it is not, so that a kill at any point
// leaves the old file or the new one.
#include "platform/host_file.h"
#include "platform/replacement.h"

namespace {

// A run writes the batch file and the last file one after the other, so a few slots are plenty.
const int REPLACEMENTS = 4;
replacement replacements[REPLACEMENTS] = {{-1, {}, {}}, {-1, {}, {}}, {-1, {}, {}}, {-1, {}, {}}};

// Zero-filled, so that the buffers take no room in the program file.
char buffers[HOST_BUFFERS][4096];

}  // namespace

replacement *replacement_slot()
{
    for (replacement &r : replacements)
        if (r.fd < 0)
            return &r;
    return nullptr;
}

int name_replacement(replacement *r)
{
    return path_with_suffix(r->target, ".new", r->temp, sizeof r->temp) != nullptr ? 0 : -1;
}

int host_close(int fd, int keep)
{
    int result = host_close_descriptor(fd);
    replacement *r = nullptr;
    for (replacement &slot : replacements)
        if (slot.fd == fd && fd >= 0)
            r = &slot;
    if (r == nullptr)
        return result;
    r->fd = -1;
    if (!keep || result < 0 || host_move_over(r->temp, r->target) < 0) {
        host_delete_new(r->temp);
        return keep ? -1 : result;
    }
    return 0;
}

void drop_replacements()
{
    for (replacement &r : replacements)
        if (r.fd >= 0)
            host_close(r.fd, 0);
}

const size_t host_buffer_size = sizeof buffers[0];

char *host_buffer(int slot)
{
    return buffers[slot];
}

int host_replaces_whole()
{
    return 1;
}
