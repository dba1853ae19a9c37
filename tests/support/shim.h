// Runs of the program with the spool's test double preloaded (tests/shim/spool_shim.cpp, whose
// opening comment lists its settings). POSIX hosts only.
#ifndef ARTSIFT_TESTS_SHIM_H
#define ARTSIFT_TESTS_SHIM_H

#include <string>
#include <vector>

// Returns the environment settings of a child run that preloads the test double, with its own
// `settings` ("NAME=value") added.
inline std::vector<std::string> with_shim(std::vector<std::string> settings)
{
    settings.push_back(std::string("LD_PRELOAD=") + ARTSIFT_SHIM);
    // A sanitized program wants its runtime first; the double comes before it and is harmless.
    settings.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1");
    return settings;
}

#endif
