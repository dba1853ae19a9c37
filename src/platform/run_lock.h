// One run at a time: an exclusive lock on a file, held until the process ends.
#ifndef ARTSIFT_PLATFORM_RUN_LOCK_H
#define ARTSIFT_PLATFORM_RUN_LOCK_H

enum { RUN_LOCKED = 0, RUN_BUSY = 1, RUN_UNLOCKED = -1, RUN_FAILED = -2 };

// What the lock file's name adds to the name of the file it belongs to.
const char RUN_LOCK_SUFFIX[] = ".lock";

// Takes, without waiting, the exclusive lock that belongs to the file `path`: a lock file beside
// it, named as it is with ".lock" added and made when missing, held until the process ends. A
// lock file that may be read but not written is locked all the same, where the host can.
// Returns RUN_LOCKED; RUN_BUSY when another process holds it; RUN_UNLOCKED when no lock is
// needed: `path` is not a regular file (a device has no room beside it for a lock), or the host
// has no other process; or RUN_FAILED when the lock file cannot be made, opened or locked (its
// folder missing, a directory, a link, a file that may not be read).
int run_lock(const char *path);

// Returns what run_lock would return for `path`, as far as the host can tell without making,
// opening to write or locking anything, for a dry run; RUN_LOCKED stands for RUN_BUSY too.
int run_lock_check(const char *path);

#endif
