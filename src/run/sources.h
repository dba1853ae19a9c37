// The article sources a run may read, in one table: the first whose switch the configuration
// sets is the run's, and the spool directory when none is set.
#ifndef ARTSIFT_RUN_SOURCES_H
#define ARTSIFT_RUN_SOURCES_H

#include "config/settings.h"
#include "select/article_source.h"

// Returns the source that `config` picks, opened with it; stops the run where the source cannot
// be opened (as the source's own opening says). Never returns null.
const article_source *open_source(const run_settings *config);

#endif
