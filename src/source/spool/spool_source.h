// The spool directory as an article source: every article is a file named by its number in the
// directory, listed by the directory scanner, with read-ahead helpers while the first listing
// runs slowly.
#ifndef ARTSIFT_SOURCE_SPOOL_SPOOL_SOURCE_H
#define ARTSIFT_SOURCE_SPOOL_SPOOL_SOURCE_H

#include "config/settings.h"
#include "select/article_source.h"

// Returns the source of the articles in the spool directory of `config` (a path setting ending
// with its separator), which must stay as it is while the source is used; replaces the source
// that a former call returned. Never fails: a directory that cannot be listed fails the listing.
const article_source *spool_source_open(const run_settings *config);

#endif
