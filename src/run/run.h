// The frame of one run: banner, argument check, configuration reading and the later stages.
#ifndef ARTSIFT_RUN_RUN_H
#define ARTSIFT_RUN_RUN_H

// Runs the program with the command line `argv` of `argc` arguments; does not return: the
// process ends with the run's exit status.
[[noreturn]] void run_program(int argc, char **argv);

#endif
