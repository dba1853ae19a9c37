// The spool directory as an article source: every article is a file named by its number in the
// directory, listed by the directory scanner, with read-ahead helpers while the first listing
// runs slowly.
#ifndef ARTSIFT_SCAN_SPOOL_SOURCE_H
#define ARTSIFT_SCAN_SPOOL_SOURCE_H

#include "scan/article_source.h"

// Returns the source of the articles in `dir`, a path setting ending with its separator, which
// must stay as it is while the source is used; replaces the source that a former call returned.
const article_source *spool_source(const char *dir);

#endif
