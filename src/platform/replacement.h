// Files being written as a new file beside the file they are to replace, and what else the
// bodies of host_file share where a new file can be moved over an old one (host_file_rename.cpp):
// the buffers, and the close that puts a new file in place or drops it. Each host gives the three
// calls that close needs.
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

// Closes, as host_close does, every new file still open and drops it, for resets.
void drop_replacements();

// Each host's side. Closes the descriptor; returns 0, or -1.
int host_close_descriptor(int fd);

// Moves the file `from` over the file `to`, which it replaces whole; returns 0, or -1.
int host_move_over(const char *from, const char *to);

// Deletes the new file `path`, if it is there.
void host_delete_new(const char *path);

#endif
