// The state of a whole run, put back as a new process has it, for tests that run stages of the
// program one after another in one process.
#ifndef ARTSIFT_TESTS_RESET_H
#define ARTSIFT_TESTS_RESET_H

// Puts every module's state back to the start of a run: defaults, an empty table and string
// pool, no open file and no batch file being written, the separators and the remembered
// directory.
void reset_run_state();

#endif
