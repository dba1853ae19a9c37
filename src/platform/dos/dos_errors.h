// The DOS error codes the platform bodies tell apart, as INT 21h leaves them in AX with carry
// set (the calls of dos_calls.h return them negated).
#ifndef ARTSIFT_PLATFORM_DOS_DOS_ERRORS_H
#define ARTSIFT_PLATFORM_DOS_DOS_ERRORS_H

enum {
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_ACCESS_DENIED = 5,
    DOS_NO_MORE_FILES = 18
};

#endif
