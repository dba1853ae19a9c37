// The batch file and the exit status. The batch file is what the calling script runs, so a batch
// file that could not be written whole is removed and the run reports failure.
#include "output/batch.h"
#include "common/dospath.h"
#include "common/sizes.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/text_file.h"

#include <stdio.h>
#include <string.h>

namespace {

text_file *pending = nullptr;
unsigned pending_count = 0;

const char *or_null(const char *text)
{
    return text != nullptr ? text : "(null)";
}

[[noreturn]] void batch_not_written()
{
    text_remove(settings.batch);
    stop_run(1, "cannot write batch file \"%s\"\n", settings.batch);
}

}  // namespace

unsigned write_batch()
{
    text_file *f = text_open(settings.batch, "wt");
    if (f == nullptr)
        stop_run(1, "cannot open batch file \"%s\" for write\n", settings.batch);
    char dir[LINESIZE];
    snprintf(dir, sizeof dir, "%s", dospath(settings.dir));
    unsigned batch_count = 0;
    int failed = 0;
    for (unsigned i = 0; i < archive_table.count; ++i) {
        const archive_entry &row = archive_table.rows[i];
        if (row.found == 0)
            continue;
        char lines[4 * LINESIZE];
        int len = snprintf(lines, sizeof lines, "copy %s%u %s%s\n%s %s %s%s\n", dir, row.found, settings.temp,
                           row.name, settings.packer, or_null(row.file), settings.temp, row.name);
        if (len < 0 || static_cast<size_t>(len) >= sizeof lines || text_write(f, lines, static_cast<size_t>(len)) < 0)
            failed = 1;
        ++batch_count;
    }
    if (failed) {
        text_discard(f);
        batch_not_written();
    }
    pending = f;
    pending_count = batch_count;
    return batch_count;
}

void put_batch_in_place()
{
    text_file *f = pending;
    pending = nullptr;
    if (pending_count == 0) {
        text_discard(f);
        text_remove(settings.batch);
        return;
    }
    if (text_close(f) < 0)
        batch_not_written();
}

void drop_batch()
{
    if (pending != nullptr)
        text_discard(pending);
    pending = nullptr;
    text_remove(settings.batch);
}

int exit_status(unsigned batch_count)
{
    // Only the low 8 bits reach a caller on every host, as MS-DOS hands them on as the error level.
    return ((batch_count == 0 ? 1 : 0) | settings.norun) & 0xFF;
}
