// Between the read-ahead's pacing, which the hosts with threads share (read_ahead_threads.cpp),
// and what each host does itself: its threads, their waits, its clock, the listing and the prefetch.
// A helper is known by its number, 0 to READ_AHEAD_THREADS - 1.
#ifndef ARTSIFT_PLATFORM_READ_AHEAD_HOST_H
#define ARTSIFT_PLATFORM_READ_AHEAD_HOST_H

#include "platform/read_ahead.h"

// What the pacing tells a helper to do with the entry it has just listed.
enum read_ahead_step {
    READ_AHEAD_PASS,   // not one of its files, or one the scan has already taken: list on
    READ_AHEAD_FETCH,  // ask for its first block
    READ_AHEAD_END     // the helpers are being stopped: end
};

// The pacing, called on helper `helper`'s thread for each entry of a kind the scan may take, in
// listing order; returns what to do with it. Waits while the helper is as far ahead of the scan
// as it may be.
read_ahead_step read_ahead_next(int helper, const char *name);

// Returns 1 once the helpers are being stopped, else 0; the host's listing loop looks before
// each entry.
int read_ahead_stopping();

// Each host's side. Notes the directory `dir` (a path setting, its separator at the end) that
// the helpers are to list; returns 0, or -1 when it cannot be listed by them.
int host_read_ahead_dir(const char *dir);

// Returns a monotonic clock's reading in microseconds.
long long host_read_ahead_clock();

// Returns 1 when the host has room for all the helpers beside what the scan needs, else 0.
int host_read_ahead_room();

// Starts helper `helper` on its own thread, with what it waits on and lists with; returns 0, or
// -1 (with nothing of it left) when it cannot start.
int host_read_ahead_spawn(int helper);

// Waits, on helper `helper`'s thread, until host_read_ahead_wake is called for it; a wake that
// came first ends the next wait at once.
void host_read_ahead_wait(int helper);
void host_read_ahead_wake(int helper);

// Waits for helper `helper` to end and releases what it held.
void host_read_ahead_join(int helper);

// Returns 1 when the scan's open that just failed lacked a descriptor for which the helpers
// compete with it, else 0.
int host_read_ahead_lacked_descriptor();

#endif
