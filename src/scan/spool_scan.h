// The scan stage: every article numbered above the last search number has its Archive-name
// header read and matched against the archive table; matches are reported on standard output.
#ifndef ARTSIFT_SCAN_SPOOL_SCAN_H
#define ARTSIFT_SCAN_SPOOL_SCAN_H

#include "scan/dirscan.h"

#include <stdint.h>

enum {
    HEADERLINES = 49,    // lines of an article looked at for its header
    LATE_LOOKUPS = 256,  // missed numbers looked up by name at most; more call for a new listing
    EMPTY_WAIT = 600,    // seconds an empty article holds the number below it after its last change
    EMPTY_AHEAD = 86400  // and how far its time may lie ahead of the clock (a server's clock ahead)
};

extern uint32_t last_search;   // articles at or below it are not looked at
extern uint32_t highest_seen;  // highest article number seen, saved for the next run

// Walks the `dir` setting, selecting articles; then looks at the articles that the listing
// missed because they arrived while it ran, and keeps highest_seen below any article that could
// not be read or was caught empty, and below what the listing gave beyond its store, so that the
// next run tries them again. Returns 0, or -1 when the spool directory cannot be searched
// (missing, not a directory, not readable), its listing fails part-way, or a second listing
// that the missed numbers call for fails.
int scan_spool();

// The scan callback: records the article against every matching row; always returns 0.
int select_article(scan_record *record);

// Returns the first word of the Archive-name header among the first HEADERLINES lines of the
// article at `path`, in a buffer the next call overwrites; null when the article cannot be read
// or has no such header.
char *archive_name_of(const char *path);

// Writes out the match report; returns 0, or -1 when it could not be written whole.
int flush_report();

// Uses only the first `entries` entries of the store of listed numbers (0: all of them), for tests.
void select_limit_room(unsigned entries);

// Puts last_search, highest_seen and what the scan noted back to their start.
void select_reset();

#endif
