// The scan stage: every article numbered above the last search number has its Archive-name
// header read and matched against the archive table; matches are reported on standard output.
#ifndef ARTSIFT_SCAN_SPOOL_SCAN_H
#define ARTSIFT_SCAN_SPOOL_SCAN_H

#include "scan/dirscan.h"

enum { HEADERLINES = 49 };  // lines of an article looked at for its header

#include <stdint.h>

extern uint32_t last_search;   // articles at or below it are not looked at
extern uint32_t highest_seen;  // highest article number seen, saved for the next run

// Walks the `dir` setting once, selecting articles; returns 0, or -1 when the spool directory
// cannot be searched (missing, not a directory, not readable).
int scan_spool();

// The scan callback: records the article against every matching row; always returns 0.
int select_article(scan_record *record);

// Returns the first word of the Archive-name header among the first HEADERLINES lines of the
// article at `path`, in a buffer the next call overwrites; null when the article cannot be read
// or has no such header.
char *archive_name_of(const char *path);

// Puts last_search and highest_seen back to 0.
void select_reset();

#endif
