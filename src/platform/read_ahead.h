// Reading ahead of a directory scan: helpers list the same directory as the scan, a bounded
// number of wanted files ahead of it, and ask the host to start reading each one's first block,
// so that the disk has work queued while the scan looks at the file before. It is only a hint:
// what the scan reads, finds and reports is the same with it or without it, down to the last
// descriptor: helpers start only where plenty are free, and give theirs back to a scan that
// lacks one. DOS has no helper.
#ifndef ARTSIFT_PLATFORM_READ_AHEAD_H
#define ARTSIFT_PLATFORM_READ_AHEAD_H

enum {
    READ_AHEAD_FILES = 128,  // wanted files the helpers may be ahead of the scan
    READ_AHEAD_THREADS = 4,  // helpers, where there are threads
    READ_AHEAD_BYTES = 4096, // the first block of each, asked for
    READ_AHEAD_PROBE = 64,   // files taken between two looks at the scan's pace
    READ_AHEAD_SLOW_US = 40, // microseconds a file at which the scan is taken to wait for the disk
    READ_AHEAD_SPARE = 16    // descriptors that must stay free for the scan beside the helpers' own
};

// Whether the file named `name` (as the host lists it) is one the scan will take. Called on the
// helper's thread, so it may only read what stays the same while the scan runs.
typedef int (*read_ahead_wanted)(const char *name);

// Readies the helpers for the directory `dir` (written as a path setting, with its separator at
// the end). They start when READ_AHEAD_PROBE files taken in a row took the scan more than
// READ_AHEAD_SLOW_US microseconds each on average, so that a warm cache costs a clock reading
// every READ_AHEAD_PROBE files and nothing more; and only where the host has descriptors for them
// and READ_AHEAD_SPARE more free, while a helper that finds none free ends. Returns 0, or -1 when
// no helper can run (no threads here), which changes nothing else; a directory that cannot be
// listed just gets no helper.
int read_ahead_start(const char *dir, read_ahead_wanted wanted);

// Tells the helper that the scan has taken one more wanted file, in listing order.
void read_ahead_taken();

// Called by the scan straight after one of its opens failed. When the open lacked a descriptor
// (or the host's table of open files was full) and helpers run, stops them for the rest of the
// listing, so that every descriptor they held is free again, and returns 1: the open is then to
// be tried again, and finds what it would have found without them. Returns 0, changing nothing,
// for any other failure or when no helper runs.
int read_ahead_let_go();

// Stops the helpers and waits for them to end; harmless when none runs.
void read_ahead_stop();

#endif
