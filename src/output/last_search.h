// The last-search-number file: read before the scan, so that only newer articles are looked at,
// and written after it with the number the scan gives, for the next run.
#ifndef ARTSIFT_OUTPUT_LAST_SEARCH_H
#define ARTSIFT_OUTPUT_LAST_SEARCH_H

#include <stdint.h>

// Takes the lock beside the `last` file, so that one run at a time reads and saves the number;
// stops the run with status 1 when another run holds it or the lock file cannot be made, opened
// or locked (the last file's folder missing among them). Where no lock is needed (a device, a host
// of one program), the run goes on without one.
void lock_last_search();

// Stops the run as lock_last_search would, as far as the host can tell without making or locking
// the lock file; for a dry run, which takes no lock.
void check_last_search_lock();

// Says on standard error what save_last_search says when it fails, when the `last` file could
// not be written, as far as the host can tell without writing it; for a dry run.
void check_last_search_save();

// Returns the last search number that the `last` file holds; 0 when the file cannot be read or
// holds no number.
uint32_t load_last_search();

// Writes `number` to the `last` file; reports on standard error when that fails.
void save_last_search(uint32_t number);

#endif
