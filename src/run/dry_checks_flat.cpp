// The checks of a dry run and of /check, where there is room for them: the lock and the files
// are looked at as the run would take and write them, and the source as the run would search it,
// up to its first article.
#include "run/dry_checks.h"
#include "config/settings.h"
#include "output/batch.h"
#include "output/last_search.h"
#include "scan/dirscan.h"
#include "source/nntp/nntp_source.h"

void dry_check_lock()
{
    check_last_search_lock();
}

void dry_check_batch()
{
    check_batch_file();
}

int dry_check_last(int searched, unsigned rows)
{
    if (searched && (settings.commit == COMMIT_RUN || rows == 0))
        return check_last_search_save();
    return 1;
}

namespace {

// Ends the listing at its first entry: that one is listed shows the directory can be.
int first_entry(scan_record *, void *)
{
    return 1;
}

}  // namespace

int dry_check_source()
{
    if (settings.server[0] != '\0') {
        nntp_source_check();
        return 1;
    }
    return dirscan(settings.dir, ATTR_ARCHIVE, first_entry, nullptr) != SCAN_CANNOT_SEARCH;
}
