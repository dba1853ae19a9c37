// Why the host refused the platform floor's last call that failed, in the host's own words, for
// the messages that name what was refused. A platform body keeps the host's code where it meets
// the failure, before anything else can overwrite it.
#ifndef ARTSIFT_PLATFORM_HOST_FAILURE_H
#define ARTSIFT_PLATFORM_HOST_FAILURE_H

// What a failure comes to, for the advice a message may add to the host's words.
enum host_failure_kind {
    FAILURE_OTHER,
    FAILURE_MISSING,        // no such file or folder
    FAILURE_DENIED,         // the user may not read, search or write it
    FAILURE_NOT_DIRECTORY   // a part of the path that should be a folder is a file
};

// A code that no call of the host gives, kept by a body that finds another kind of thing where it
// needs a regular file (a FIFO where the lock file should be). The DOS bodies never keep it.
enum { FAILURE_NOT_A_FILE = -1 };

// Keeps `code` as the last failure: errno on POSIX, GetLastError() (or the C runtime's
// _doserrno) on Windows, DOS's error code on DOS, or FAILURE_NOT_A_FILE.
void host_failure_keep(long code);

// Returns the host's words for the last failure kept ("No such file or directory"), never null;
// a placeholder when none was kept.
const char *host_failure_text();

// Returns the kind of the last failure kept (FAILURE_OTHER when none was).
host_failure_kind host_failure_kind_of();

#endif
