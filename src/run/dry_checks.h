// What a dry run looks at instead of taking the lock and writing the files: what the run would
// say of them, as far as the host can tell without writing.
#ifndef ARTSIFT_RUN_DRY_CHECKS_H
#define ARTSIFT_RUN_DRY_CHECKS_H

// Stops the run as taking the lock beside the last file would.
void dry_check_lock();

// Stops the run as opening the batch file for writing would.
void dry_check_batch();

// Says what saving the last search number would say, for a run whose scan `searched` (1) the
// source whole and found `rows` rows.
void dry_check_last(int searched, unsigned rows);

#endif
