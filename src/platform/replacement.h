// Files being written as a new file beside the file they are to replace, for the hosts' bodies
// of host_file that can rename one file over another.
#ifndef ARTSIFT_PLATFORM_REPLACEMENT_H
#define ARTSIFT_PLATFORM_REPLACEMENT_H

#include "platform/host_path.h"

struct replacement {
    int fd;                      // the new file's descriptor; -1 when the slot is free
    char temp[HOST_PATHSIZE];    // the new file: the target's name with ".new" added
    char target[HOST_PATHSIZE];  // the host file it is to replace
};

// Returns a free slot whose target the caller fills, or null when every slot is taken.
replacement *replacement_slot();

// Writes the new file's name, beside the target, into `r->temp`; returns 0, or -1 when it does
// not fit.
int name_replacement(replacement *r);

// Frees the slot of the new file `fd` and returns it (its names stay readable until the slot is
// taken again), or returns null when `fd` replaces nothing.
replacement *end_replacement(int fd);

// Returns the descriptor of a slot still in use, or -1 when there is none, for resets.
int open_replacement();

#endif
