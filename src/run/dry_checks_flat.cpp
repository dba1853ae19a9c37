// The checks of a dry run, where there is room for them: the lock and the files are looked at as
// the run would take and write them.
#include "run/dry_checks.h"
#include "config/settings.h"
#include "output/batch.h"
#include "output/last_search.h"

void dry_check_lock()
{
    check_last_search_lock();
}

void dry_check_batch()
{
    check_batch_file();
}

void dry_check_last(int searched, unsigned rows)
{
    if (searched && (settings.commit == COMMIT_RUN || rows == 0))
        check_last_search_save();
}
