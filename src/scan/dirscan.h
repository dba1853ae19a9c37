// A general directory scanner: enumerates the entries that match a path pattern and hands each
// one to a callback, with its path, name, extension and kind, and on request its attribute,
// modification time and size.
#ifndef ARTSIFT_SCAN_DIRSCAN_H
#define ARTSIFT_SCAN_DIRSCAN_H

#include "common/sizes.h"
#include "platform/dir_search.h"
#include "platform/local_time.h"

#include <stdint.h>
#include <time.h>

enum {
    SCAN_ATTRIBUTES = 0x3F,  // the attribute mask handed to the directory search
    SCAN_NO_DOTS = 0x100,    // leave out names beginning with '.'
    SCAN_MISSING = 0x200,    // report a plain name that matches nothing once, as if it existed
    SCAN_STATUS = 0x400      // fill every record's attribute, time and size from the entry
};

enum { SCAN_CANNOT_SEARCH = -2 };  // what dirscan returns for a directory it cannot list whole

// An entry's time and size, and its attribute beyond its kind, cost a status call on some hosts
// and a time conversion on all, so they are filled only under SCAN_STATUS. Without it an entry's
// record has attribute ATTR_DIRECTORY for a directory and ATTR_ARCHIVE for anything else, mtime
// and size 0, and mtm all 0 with tm_isdst -1; path, name and ext are filled either way. The
// record of a missing name is the same under both: attribute 0 and the rest as without.
struct scan_record {
    unsigned char attribute;
    time_t mtime;            // local-time conversion of mtm, or its error value
    dos_tm mtm;
    uint32_t size;
    char path[PATHSIZE];     // the pattern's directory part followed by the entry's name
    char *name;              // the entry's name within path
    char *ext;               // after the name's last '.', or its terminating NUL
    find_data find;          // the search state
};

typedef int (*scan_callback)(scan_record *record, void *context);

// Calls `callback` with `context` for every entry matching `pattern` under the attribute mask
// and options in `flags`; returns the number of calls, -1 when a callback returned non-zero, 0
// when nothing matched (or the pattern does not fit a path), SCAN_CANNOT_SEARCH when the
// pattern's directory cannot be listed or its listing fails part-way (after the calls for what
// it gave), or for a reported missing name 1 (-1 when its callback returned non-zero).
int dirscan(const char *pattern, unsigned flags, scan_callback callback, void *context);

// Copies into `out` (PATHSIZE bytes) the directory `dir`, which ends with its separator, as the
// records of a scan of it write it in their paths (one separator style, lower case); returns 0,
// or -1 when it does not fit.
int dirscan_directory(const char *dir, char *out);

// Forgets the separator choice, so that the next call reads SWITCHAR again, for tests.
void dirscan_reset();

#endif
