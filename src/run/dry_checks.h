// What a dry run looks at instead of taking the lock and writing the files: what the run would
// say of them, as far as the host can tell without writing; and the end of a check (/check),
// which looks at them and at the source, without a run.
#ifndef ARTSIFT_RUN_DRY_CHECKS_H
#define ARTSIFT_RUN_DRY_CHECKS_H

// Stops the run as taking the lock beside the last file would.
void dry_check_lock();

// Stops the run as opening the batch file for writing would.
void dry_check_batch();

// Says what saving the last search number would say, for a run whose scan `searched` (1) the
// source whole and found `rows` rows.
void dry_check_last(int searched, unsigned rows);

// Ends a check of the configuration (its lines and what the whole of it shows checked already),
// with status 0 when it is good and 1 when a line was warned of. Where the host has room, first
// looks (but with /check=3) at the lock, the batch and last files as a dry run does, and at the
// source: a spool directory that can be listed, or (but with /check=2) a news server that
// answers and selects the group; it then says on standard output that the configuration is
// good, with its rows, or exits with status 1 once the messages of the run have said what is
// wrong.
[[noreturn]] void end_check();

#endif
