// Directory search in the manner of find first / find next: the last component of a pattern is
// matched by 8.3 template rules, entries are filtered by an attribute mask, and each match gives
// its attribute byte, packed time and date words, size and 8.3 name. Also the look-up of one
// name as a search would give it, and an entry's age by the host's clock.
#ifndef ARTSIFT_PLATFORM_DIR_SEARCH_H
#define ARTSIFT_PLATFORM_DIR_SEARCH_H

#include <stddef.h>
#include <stdint.h>

enum {
    ATTR_READONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20
};

// The search state and the entry last found. Each search keeps all of its state here, so that
// searches may nest; the handle is the host's open directory (on DOS the search's own disk
// transfer area), null when no search is open.
struct find_data {
    void *handle;
    unsigned char dta[43];     // DOS only: the buffer find first and find next fill and continue from
    char tmpl[11];             // the 8.3 template: name and extension, blank-padded, upper case
    unsigned char mask;        // the attribute mask the search was started with
    unsigned char lean;        // FIND_LEAN was asked for
    unsigned char at_root;     // the searched directory is a root: it has no "." and ".."
    unsigned char attribute;   // the entry found
    uint16_t time;             // bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
    uint16_t date;             // bits 15-9 years since 1980, 8-5 month, 4-0 day
    uint32_t size;
    char name[13];             // NAME.EXT as stored on the host, no dot when there is no extension
};

// Asked for with the mask: the entries' time, date, size and read-only bit may be left 0 where
// they would cost a call of their own (a status call on POSIX); the kind (ATTR_DIRECTORY or not)
// and the name are always filled, and an entry of another kind is still left out.
enum { FIND_LEAN = 0x40 };

// What find_first returns when it finds nothing.
enum {
    FIND_NONE = -1,           // the directory was searched and nothing matches
    FIND_CANNOT_SEARCH = -2   // the directory cannot be listed: missing, not one, or not readable
};

// Starts a search for `pattern` with attribute mask `mask` (FIND_LEAN included); returns 0 with
// the first match in `fd`, or FIND_NONE or FIND_CANNOT_SEARCH, with no search left open.
int find_first(const char *pattern, unsigned mask, find_data *fd);

// Continues the search in `fd`; returns 0 with the next match, -1 when there is none, or
// FIND_CANNOT_SEARCH when the listing failed part-way (an I/O error); the search is closed then.
int find_next(find_data *fd);

// Looks up the one entry `path` (no wildcards) as a search under `mask` would give it; returns 0
// with it in `fd`, no search left open, or FIND_NONE when there is nothing of that name or a
// search would pass it over (a FIFO, a socket, a device, a link to nothing or to itself).
int find_name(const char *path, unsigned mask, find_data *fd);

// Returns the seconds from the time of the entry in `fd` to the host's clock, both taken as
// local time words as an entry's are: negative for an entry dated after the clock.
long find_age(const find_data *fd);

// Releases a search that is abandoned before find_next reported its end; harmless on a closed one.
void find_close(find_data *fd);

// Returns 1 when the 11-byte template `tmpl` matches the host name `name` by 8.3 rules, else 0
// (also 0 for a name that has no 8.3 form).
int match_83(const char *tmpl, const char *name);

// Fills the 11-byte template for the last path component `component`.
void make_template(const char *component, char *tmpl);

// Prepares `fd` for a search for `pattern` under `mask` (template, mask, no handle yet) and
// writes the pattern's directory part into `dir` (of `size` bytes); returns its length, or -1
// when the last component is empty (which finds nothing) or the directory part does not fit.
// For the hosts' bodies of find_first.
long start_search(const char *pattern, unsigned mask, find_data *fd, char *dir, size_t size);

#endif
