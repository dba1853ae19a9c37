// What the host must be told before a run starts.
#ifndef ARTSIFT_PLATFORM_PROCESS_H
#define ARTSIFT_PLATFORM_PROCESS_H

// Prepares the process for a run: a write to a pipe that nobody reads any more becomes an error
// that the run sees, instead of a signal that ends it.
void process_setup();

#endif
