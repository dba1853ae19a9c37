// The last-search-number file: read before the scan, so that only newer articles are looked at,
// and written after it with the highest number seen, for the next run.
#ifndef ARTSIFT_OUTPUT_LAST_SEARCH_H
#define ARTSIFT_OUTPUT_LAST_SEARCH_H

// Takes the lock beside the `last` file, so that one run at a time reads and saves the number;
// stops the run with status 1 when another run holds it or the lock file cannot be made, opened
// or locked. Where no lock is needed (a device, a missing directory, a host of one program), the
// run goes on without one.
void lock_last_search();

// Reads the last search number from the `last` file into last_search and highest_seen; leaves
// both 0 when the file cannot be read or holds no number.
void load_last_search();

// Writes highest_seen to the `last` file; reports on standard error when that fails.
void save_last_search();

#endif
