// The batch file and the exit status. The batch file is what the calling script runs, so a batch
// file that could not be written whole is removed and the run reports failure. It is a DOS batch
// file, or with /script=sh a shell script with the same steps.
#include "output/batch.h"
#include "common/dospath.h"
#include "common/sizes.h"
#include "common/stop.h"
#include "config/settings.h"
#include "output/shell_script.h"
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

// Room for the two lines of one row, whatever its kind.
const size_t ROW_LINES_SIZE = 4 * LINESIZE;

// Writes the two lines of `row` into `out` (`size` bytes); returns their length, or -1 when they
// do not fit.
int row_lines(const archive_entry &row, char *out, size_t size)
{
    if (settings.script == SCRIPT_SH)
        return shell_script_row(row, out, size);
    int len = snprintf(out, size, "copy %s%u %s%s\n%s %s %s%s\n", dospath(settings.dir),
                       static_cast<unsigned>(row.found), settings.temp, row.name, settings.packer, or_null(row.file),
                       settings.temp, row.name);
    return len < static_cast<int>(size) ? len : -1;
}

// Writes `len` bytes of `lines` made by a formatter (-1 when they did not fit); returns 0, or -1
// when they did not fit or the write failed.
int put_lines(text_file *f, const char *lines, int len)
{
    return len < 0 || text_write(f, lines, static_cast<size_t>(len)) < 0 ? -1 : 0;
}

}  // namespace

unsigned write_batch()
{
    int sh = settings.script == SCRIPT_SH;
    text_file *f = text_open(settings.batch, sh ? "wb" : "wt");
    if (f == nullptr)
        stop_run(1, "cannot open batch file \"%s\" for write\n", settings.batch);
    unsigned batch_count = 0;
    int failed = 0;
    char lines[ROW_LINES_SIZE];
    if (sh && put_lines(f, lines, shell_script_head(lines, sizeof lines)) < 0)
        failed = 1;
    for (unsigned i = 0; i < archive_table.count; ++i) {
        const archive_entry &row = archive_table.rows[i];
        if (row.found == 0)
            continue;
        if (put_lines(f, lines, row_lines(row, lines, sizeof lines)) < 0)
            failed = 1;
        ++batch_count;
    }
    if (sh && put_lines(f, lines, shell_script_tail(lines, sizeof lines)) < 0)
        failed = 1;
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

int batch_row_fits(const archive_entry &row)
{
    archive_entry longest = row;
    longest.found = settings.numbers == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    char lines[ROW_LINES_SIZE];
    return row_lines(longest, lines, sizeof lines) >= 0;
}

int exit_status(unsigned batch_count)
{
    // Kept to the low 8 bits on every host, as MS-DOS hands on only those as the error level.
    return ((batch_count == 0 ? 1 : 0) | settings.norun) & 0xFF;
}
