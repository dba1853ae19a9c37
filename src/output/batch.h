// The run's products: the last-search-number file, read before the scan and written after it,
// the batch file of copy and packer lines, and the exit status.
#ifndef ARTSIFT_OUTPUT_BATCH_H
#define ARTSIFT_OUTPUT_BATCH_H

// Reads the last search number from the `last` file into last_search and highest_seen; leaves
// both 0 when the file cannot be read or holds no number.
void load_last_search();

// Writes two batch lines for every row that found an article and deletes the file again when
// there were none; returns the number of rows written. Stops the run with status 1 when the
// batch file cannot be opened or written.
unsigned write_batch();

// Writes highest_seen to the `last` file; reports on standard error when that fails.
void save_last_search();

// Returns the exit status of a run that wrote `batch_count` rows: 1 for none, else 0, or-ed
// with the norun setting.
int exit_status(unsigned batch_count);

#endif
