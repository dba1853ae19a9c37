// The selection: every article numbered above the last search number has its Archive-name
// header read and matched against the archive table; matches are reported on standard output.
// The articles come from an article source (select/article_source.h).
#ifndef ARTSIFT_SELECT_SELECT_H
#define ARTSIFT_SELECT_SELECT_H

#include "select/article_source.h"

#include <stdint.h>

enum {
    LATE_LOOKUPS = 256,  // missed numbers looked up by name at most; more call for a new listing
    EMPTY_WAIT = 600,    // seconds an empty article holds the number below it after its last change
    EMPTY_AHEAD = 86400  // and how far its time may lie ahead of the clock (a server's clock ahead)
};

// What a scan found beside the rows' finds, which it keeps in the `found` fields of the archive
// table.
struct scan_result {
    uint32_t highest;  // the number to save for the next run
    int searched;      // 1, or 0 when the source could not be listed whole
};

// Lists `source`, selecting the articles numbered above `last`; then looks at the articles that
// the listing missed because they arrived while it ran. The number to save is the highest
// article number seen (`last` when none is higher), kept below any article that could not be
// read or was caught empty, and below what the listing gave beyond its store, so that the next
// run tries them again. The search fails when the source cannot be listed whole, or a second
// listing that the missed numbers call for fails; the number is then the highest seen so far.
scan_result scan_articles(const article_source *source, uint32_t last);

// Has `source` fetch the article that each row found, once for rows that found the same one, so
// that the batch file can copy it, the source told of them all first; a row whose article the
// source says has gone is passed over (its `found` set to 0), and one whose fetched article no
// longer gives the row's archive, or that the source passed over, falls back to the next newest
// article the listing gave with it (0 when there is none), with a message. Then ends the run's
// use of the source.
void fetch_found(const article_source *source);

// Writes out the match report; returns 0, or -1 when it could not be written whole.
int flush_report();

// Uses only the first `entries` entries of the store of listed numbers (0: all of them), for tests.
void select_limit_room(unsigned entries);

// Puts what the scan noted back to its start.
void select_reset();

#endif
