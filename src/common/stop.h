// The run's stops: one message "artsift: ..." on standard error and the end of the process.
#ifndef ARTSIFT_COMMON_STOP_H
#define ARTSIFT_COMMON_STOP_H

// The name shown in the banner and in every message, whatever the program file is called.
extern const char PROGRAM_NAME[];

// Writes the program name, ": " and the formatted text to standard error, writes out standard
// output and ends the process with `status`; does not return.
[[noreturn]] void stop_run(int status, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

#endif
