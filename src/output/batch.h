// What the calling script gets: the batch file of copy and packer lines, and the exit status.
// The batch file is written first and put in place later, once the report has been delivered.
#ifndef ARTSIFT_OUTPUT_BATCH_H
#define ARTSIFT_OUTPUT_BATCH_H

#include "config/settings.h"

#include <stddef.h>
#include <stdint.h>

// Returns the length of the longest DOS batch line that `row` can write (line end not counted):
// its lines as write_batch writes them for the spool directory `dir`, for an article whose name
// has 8 characters.
size_t longest_row_line(const archive_entry &row, const char *dir);

// Stops the run with status 1, naming the row's line, when a row of the table could write batch
// lines for the spool directory `dir` that the batch file's writer has no room for (with the
// run's largest article number), or that a shell script cannot write (a spool it cannot name);
// and, where the host's command interpreter cuts batch lines short, when a row's DOS batch line
// (not /script=sh) could be longer than it runs, naming the length. Called once the configuration
// is read, before any file is touched.
void check_batch_lines(const char *dir);

// Stops the run with status 1, as write_batch does, when the batch file could not be opened for
// writing, as far as the host can tell without writing it; for a dry run.
void check_batch_file();

// Writes the batch lines of every row that found an article (DOS lines, or shell lines with
// /script=sh) into a new batch file, which does not yet take the place of the old one; each row
// copies its article from the spool directory `dir`. With /commit=batch, a row written and
// `saves` set, the file ends with the step that saves `number` as the last search number once
// every row has succeeded; without `saves` (a run that would save nothing itself) it saves none.
// Returns the number of rows written. Stops the run with status 1 when the batch file cannot be
// opened or written.
unsigned write_batch(const char *dir, uint32_t number, int saves);

// Puts the new batch file in place of the old one, or, when it holds no row, drops it and deletes
// the old one, so that no batch file is left when there is nothing to do. Stops the run with
// status 1 when the batch file cannot be put in place.
void put_batch_in_place();

// Drops the new batch file and deletes the old one, for a run that cannot deliver its work.
void drop_batch();

// Returns the exit status of a run that wrote `batch_count` rows: 1 for none, else 0, or-ed
// with the norun setting, kept to its low 8 bits.
int exit_status(unsigned batch_count);

// Puts the batch file's writer back to its start: no new batch file waiting.
void batch_reset();

#endif
