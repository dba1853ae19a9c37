// What a dry run and a check of the configuration look at instead of taking the lock, searching
// the source and writing the files: what the run would say of them, as far as the host can tell
// without writing.
#ifndef ARTSIFT_RUN_DRY_CHECKS_H
#define ARTSIFT_RUN_DRY_CHECKS_H

// Stops the run as taking the lock beside the last file would.
void dry_check_lock();

// Stops the run as opening the batch file for writing would.
void dry_check_batch();

// Says what saving the last search number would say, for a run whose scan `searched` (1) the
// source whole and found `rows` rows; returns 1, or 0 when it said the number could not be saved.
int dry_check_last(int searched, unsigned rows);

// Returns 1 when the source, once open_source has opened it, can be searched: a spool directory that can be listed,
// or a news server that answers and selects the group (stopping the run as the listing would
// when it does not); 0 for a spool that cannot be listed, with the host's reason kept.
int dry_check_source();

#endif
