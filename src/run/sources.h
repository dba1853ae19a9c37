// The article sources a run may read, in one table: the first whose switch the configuration
// sets is the run's, and the spool directory when none is set; and the message of a source
// that cannot be searched.
#ifndef ARTSIFT_RUN_SOURCES_H
#define ARTSIFT_RUN_SOURCES_H

#include "config/settings.h"
#include "common/stop.h"
#include "platform/host_failure.h"
#include "select/article_source.h"

#include <stdio.h>

// Returns the source that `config` picks, opened with it; stops the run where the source cannot
// be opened (as the source's own opening says). Never returns null.
const article_source *open_source(const run_settings *config);

// Returns what the message of a spool that cannot be searched adds to the host's reason `kind`:
// what to do, where that is plain, else "".
inline const char *search_advice(host_failure_kind kind)
{
    if (kind == FAILURE_DENIED)
        return "; run artsift as a user who may read it, such as news";
    return kind == FAILURE_NOT_DIRECTORY ? "; /dir must name a folder" : "";
}

// Tells on standard error that `source` cannot be searched, with the host's reason kept and what
// to do where that is plain. Inline, as the DOS program has no room for the call.
inline void say_cannot_search(const article_source *source)
{
    fprintf(stderr, "%s: cannot search %s: %s%s\n", PROGRAM_NAME, source->where, host_failure_text(),
            search_advice(host_failure_kind_of()));
}

#endif
