// The check that the end-to-end tests share: what a whole run gave (its exit status, standard
// error and report) and what it left (the batch file and the last-search-number file).
#ifndef ARTSIFT_TESTS_OUTCOME_H
#define ARTSIFT_TESTS_OUTCOME_H

#include "support/scratch.h"

#include <string>

// What a run should give and leave; a file that is not there reads "<missing>".
struct run_outcome {
    int status;
    std::string err;    // standard error, the banner included
    std::string out;    // standard output, the report
    std::string batch;  // the batch file's bytes
    std::string last;   // the last file's bytes
};

// Where a run's files lie in its scratch directory, and how its report is compared.
struct run_files {
    const char *batch = "out.bat";
    const char *last = "last";
    bool sorted = false;  // the report is compared by sorted_lines, as it follows the listing
};

// The files of a run with LOCAL_SETTINGS, its report compared in sorted order.
const run_files SORTED_REPORT = {"out.bat", "last", true};

// Checks `r`, and the files it left in `dir`, against `want`, one expectation for each of the
// five; every failure names `what`.
void expect_outcome(const run_outcome &want, const run_result &r, const scratch_dir &dir,
                    const std::string &what = "", const run_files &files = run_files());

#endif
