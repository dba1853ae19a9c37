// What the host must be told of the process: before a run starts, and once the run begins to put
// its files in place.
#ifndef ARTSIFT_PLATFORM_PROCESS_H
#define ARTSIFT_PLATFORM_PROCESS_H

// Prepares the process for a run: a write to a pipe that nobody reads any more becomes an error
// that the run sees, instead of a signal that ends it, and where the host hands files out by the
// lowest free number, a standard descriptor left closed is filled with one that cannot be
// written, so that no file of the run is opened in its place. Stops the run with status 1 when
// it cannot be filled.
void process_setup();

// Holds back, for the rest of the process, the signals that would end it and that the host lets
// a program hold back (not SIGKILL), so that a run that has begun to put its files in place
// finishes, and its exit status tells the caller what it did.
void process_hold_signals();

#endif
