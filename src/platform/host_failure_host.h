// What each host's body of host_failure.h supplies to the part that every host shares: its words
// and its kind for a code of its own.
#ifndef ARTSIFT_PLATFORM_HOST_FAILURE_HOST_H
#define ARTSIFT_PLATFORM_HOST_FAILURE_HOST_H

#include "platform/host_failure.h"

// Returns the host's words for its failure code `code` (not 0, not FAILURE_NOT_A_FILE), never
// null; the text lasts until the next call.
const char *host_failure_words(long code);

// Returns the kind of the host's failure code `code`.
host_failure_kind host_failure_kind_of_code(long code);

#endif
