// One run at a time: an exclusive lock on a file, held until the process ends.
#ifndef ARTSIFT_PLATFORM_RUN_LOCK_H
#define ARTSIFT_PLATFORM_RUN_LOCK_H

enum { RUN_LOCKED = 0, RUN_BUSY = 1, RUN_UNLOCKED = -1 };

// Takes, without waiting, the exclusive lock that belongs to the file `path`: a lock file beside
// it, named as it is with ".lock" added and made when missing, held until the process ends.
// Returns RUN_LOCKED, RUN_BUSY when another process holds it, or RUN_UNLOCKED when `path` is not
// a regular file (a device has no room beside it for a lock), the lock file cannot be made, or
// the host has no other process.
int run_lock(const char *path);

#endif
