// What the calling script gets: the batch file of copy and packer lines, and the exit status.
#ifndef ARTSIFT_OUTPUT_BATCH_H
#define ARTSIFT_OUTPUT_BATCH_H

// Writes two batch lines for every row that found an article (DOS lines, or shell lines with
// /script=sh) and deletes the file again when there were none; returns the number of rows
// written. Stops the run with status 1 when the
// batch file cannot be opened or written.
unsigned write_batch();

// Returns the exit status of a run that wrote `batch_count` rows: 1 for none, else 0, or-ed
// with the norun setting, kept to its low 8 bits.
int exit_status(unsigned batch_count);

#endif
