// The table of files being written in place of others. A run writes the batch file and the last
// file one after the other, so a few slots are plenty.
#include "platform/replacement.h"

#include <stdio.h>

namespace {
const int REPLACEMENTS = 4;
replacement replacements[REPLACEMENTS] = {{-1, {}, {}}, {-1, {}, {}}, {-1, {}, {}}, {-1, {}, {}}};
}

replacement *replacement_slot()
{
    for (replacement &r : replacements)
        if (r.fd < 0)
            return &r;
    return nullptr;
}

int name_replacement(replacement *r)
{
    int len = snprintf(r->temp, sizeof r->temp, "%s.new", r->target);
    return len >= 0 && static_cast<size_t>(len) < sizeof r->temp ? 0 : -1;
}

replacement *end_replacement(int fd)
{
    for (replacement &r : replacements)
        if (r.fd == fd && fd >= 0) {
            r.fd = -1;
            return &r;
        }
    return nullptr;
}

int open_replacement()
{
    for (const replacement &r : replacements)
        if (r.fd >= 0)
            return r.fd;
    return -1;
}
