// What the hosts' halves of the test support share: the limits for the next child, the peak
// memory of the last one, the words of an environment variable, and making a file's parents.
#ifndef ARTSIFT_TESTS_SCRATCH_SHARED_H
#define ARTSIFT_TESTS_SCRATCH_SHARED_H

#include "support/scratch.h"

#include <string>
#include <vector>

extern child_limits child_limits_set;  // as set_child_limits left them
extern long child_rss_kb;              // peak resident memory of the last child, in kilobytes

// Creates every directory above the last '/' of `path`; each host has its own.
void make_parents(const std::string &path);

// The words of the environment variable `name`, split at blanks.
std::vector<std::string> words_of(const char *name);

#endif
