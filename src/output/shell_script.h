// The batch file as a POSIX shell script (/script=sh): LF line ends, paths single-quoted (the
// spool as the host resolved it, the others as configured), the packer text as configured, at
// the head of its line.
#ifndef ARTSIFT_OUTPUT_SHELL_SCRIPT_H
#define ARTSIFT_OUTPUT_SHELL_SCRIPT_H

#include "config/settings.h"

#include <stddef.h>
#include <stdint.h>

// Writes the script's opening lines into `out` (`size` bytes), which say whether it ends with the
// save of the number (`saves`); returns their length, or -1 when they do not fit.
int shell_script_head(int saves, char *out, size_t size);

// Writes the copy line and the packer line of `row`, its article in the spool directory `dir`,
// into `out`; returns their length, or -1 when they do not fit.
int shell_script_row(const archive_entry &row, const char *dir, char *out, size_t size);

// Writes the step that saves `number` as the last search number, run when every row succeeded,
// into `out`; returns its length, or -1 when it does not fit.
int shell_script_save(uint32_t number, char *out, size_t size);

// Writes the script's closing line into `out`; returns its length, or -1 when it does not fit.
int shell_script_tail(char *out, size_t size);

#endif
