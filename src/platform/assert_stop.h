// The assertion stop: a diagnostic on standard error and an abnormal end with status 3, without
// writing out what standard output still holds in its buffer.
#ifndef ARTSIFT_PLATFORM_ASSERT_STOP_H
#define ARTSIFT_PLATFORM_ASSERT_STOP_H

// Writes "Assertion failed: COND, file FILE, line LINE" and the abnormal-termination line to
// standard error and ends the process with status 3; does not return.
[[noreturn]] void assert_stop(const char *condition, const char *file, int line);

// Checks `cond` and stops the program when it is false; `file` is the module's own file name.
#define ASSERT_OR_STOP(cond, file) \
    ((cond) ? (void)0 : assert_stop(#cond, (file), __LINE__))

#endif
