// Reading ahead of a directory scan: helpers list the same directory as the scan, a bounded
// number of wanted files ahead of it, and ask the host to start reading each one's first block,
// so that the disk has work queued while the scan looks at the file before. It is only a hint:
// what the scan reads, finds and reports is the same with it or without it. DOS has no helper.
#ifndef ARTSIFT_PLATFORM_READ_AHEAD_H
#define ARTSIFT_PLATFORM_READ_AHEAD_H

enum {
    READ_AHEAD_FILES = 128,  // wanted files the helpers may be ahead of the scan
    READ_AHEAD_THREADS = 4,  // helpers, where there are threads
    READ_AHEAD_BYTES = 4096  // the first block of each, asked for
};

// Whether the file named `name` (as the host lists it) is one the scan will take. Called on the
// helper's thread, so it may only read what stays the same while the scan runs.
typedef int (*read_ahead_wanted)(const char *name);

// Starts the helper on the directory `dir` (written as a path setting, with its separator at the
// end); returns 0, or -1 when no helper runs (no threads here, or the directory cannot be
// listed), which changes nothing else.
int read_ahead_start(const char *dir, read_ahead_wanted wanted);

// Tells the helper that the scan has taken one more wanted file, in listing order.
void read_ahead_taken();

// Stops the helper and waits for it to end; harmless when none runs.
void read_ahead_stop();

#endif
