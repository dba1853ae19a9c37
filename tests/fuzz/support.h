// What the fuzz targets share: the run's stops turned into a jump back to the target, so that a
// refusal ends one input instead of the fuzzing process, and scratch files for inputs that the
// program reads from disk.
#ifndef ARTSIFT_FUZZ_SUPPORT_H
#define ARTSIFT_FUZZ_SUPPORT_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include "support/reset.h"

#include <string>

// Where stop_run jumps while a target has armed it; null otherwise, and then a stop is a finding.
extern jmp_buf *stop_target;
// The status and the formatted message of the last stop (without the "artsift: " prefix).
extern int stop_status;
extern char stop_message[1024];

// A directory of its own for this process, made on the first call; removed at exit.
const std::string &fuzz_dir();

// Writes `size` bytes of `data` to `path`, replacing the file; aborts when that fails.
void write_bytes(const std::string &path, const uint8_t *data, size_t size);

// Number of descriptors the process has open on anything but a directory.
int open_descriptors();

// Aborts with `what` on standard error when `ok` is false: a finding.
void check(bool ok, const char *what);

#endif
