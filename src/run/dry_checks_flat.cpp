// The checks of a dry run and of /check, where there is room for them: the lock and the files
// are looked at as the run would take and write them, and for /check the source as the run
// would search it, up to its first article or the news server's group.
#include "run/dry_checks.h"
#include "common/stop.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "output/batch.h"
#include "output/last_search.h"
#include "platform/host_file.h"
#include "run/sources.h"
#include "scan/dirscan.h"
#include "source/nntp/nntp_source.h"

#include <stdio.h>
#include <stdlib.h>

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

namespace {

// Ends the listing at its first entry: that it is listed shows that the directory can be.
int first_entry(scan_record *, void *)
{
    return 1;
}

}  // namespace

void end_check()
{
    if (settings.check != 3) {
        dry_check_lock();
        const article_source *source = open_source(&settings);
        dry_check_batch();
        if (settings.server[0] == '\0') {
            if (dirscan(settings.dir, ATTR_ARCHIVE, first_entry, nullptr) == SCAN_CANNOT_SEARCH) {
                say_cannot_search(source);
                exit(1);
            }
        } else if (settings.check != 2) {
            nntp_source_check();
        }
        if (!host_can_replace(settings.last)) {
            check_last_search_save();
            exit(1);
        }
    }
    if (configuration_warnings != 0)
        exit(1);
    printf("%s: configuration good, rows: %u\n", PROGRAM_NAME, archive_table.count);
    exit(0);
}
