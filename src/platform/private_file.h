// Whether a file of secrets, such as a password, is kept from other users of the host.
#ifndef ARTSIFT_PLATFORM_PRIVATE_FILE_H
#define ARTSIFT_PLATFORM_PRIVATE_FILE_H

// Returns 1 when users other than the file's owner and group may read, write or run the file
// `path` (on POSIX, any of the mode bits 007), 0 when they may not or the host has no such
// permissions (Windows, MS-DOS), -1 when it cannot be looked at (the reason kept, host_failure.h).
int others_may_use(const char *path);

#endif
