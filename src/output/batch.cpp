// The batch file and the exit status. The batch file is what the calling script runs, so a batch
// file that could not be written whole is removed and the run reports failure. It is a DOS batch
// file, or with /script=sh a shell script with the same steps. Where the host's command
// interpreter cuts long lines, a row whose lines could be cut is refused before the run.
#include "output/batch.h"
#include "common/dospath.h"
#include "common/sizes.h"
#include "common/stop.h"
#include "config/settings.h"
#include "output/shell_script.h"
#include "platform/batch_limit.h"
#include "platform/text_file.h"

#include <stdint.h>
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

// Writes `len` bytes of `lines` made by a formatter (-1 when they did not fit); returns 0, or -1
// when they did not fit or the write failed.
int put_lines(text_file *f, const char *lines, int len)
{
    return len < 0 || text_write(f, lines, static_cast<size_t>(len)) < 0 ? -1 : 0;
}

// The longest article name that the copy line can hold: 8 characters, all a DOS name has.
const uint32_t LONGEST_NAME = 99999999;

// Formats the DOS batch lines of `row` for the article `number` of the spool directory `dir`
// (in DOS form) into `lines`; returns their length, or -1 when they do not fit.
int dos_row_lines(const archive_entry &row, uint32_t number, const char *dir, char *lines, size_t size)
{
    int len = snprintf(lines, size, "copy %s%u %s%s\n%s %s %s%s\n", dir, static_cast<unsigned>(number), settings.temp,
                       row.name, settings.packer, or_null(row.file), settings.temp, row.name);
    return len >= static_cast<int>(size) ? -1 : len;
}

// Returns the length of the longest of the lines that `len` bytes of `lines` hold, each ended
// by a line feed (the line end not counted).
size_t longest_line(const char *lines, size_t len)
{
    size_t longest = 0;
    for (size_t at = 0; at < len;) {
        const char *end = static_cast<const char *>(memchr(lines + at, '\n', len - at));
        size_t line = end != nullptr ? static_cast<size_t>(end - lines) - at : len - at;
        if (line > longest)
            longest = line;
        at += line + 1;
    }
    return longest;
}

}  // namespace

size_t longest_row_line(const archive_entry &row)
{
    char dir[LINESIZE];
    snprintf(dir, sizeof dir, "%s", dospath(settings.dir));
    char lines[4 * LINESIZE];
    int len = dos_row_lines(row, LONGEST_NAME, dir, lines, sizeof lines);
    return len < 0 ? sizeof lines : longest_line(lines, static_cast<size_t>(len));
}

void check_batch_lines()
{
    unsigned limit = batch_line_limit();
    if (limit == 0 || settings.script != SCRIPT_BAT)
        return;
    for (unsigned i = 0; i < archive_table.count; ++i) {
        size_t longest = longest_row_line(archive_table.rows[i]);
        if (longest > limit)
            stop_run(1, "row %u (archive \"%s\"): a batch line of up to %u characters, more than the %u that DOS runs\n",
                     i + 1, archive_table.rows[i].archive, static_cast<unsigned>(longest), limit);
    }
}

unsigned write_batch()
{
    int sh = settings.script == SCRIPT_SH;
    text_file *f = text_open(settings.batch, sh ? "wb" : "wt");
    if (f == nullptr)
        stop_run(1, "cannot open batch file \"%s\" for write\n", settings.batch);
    char dir[LINESIZE];
    snprintf(dir, sizeof dir, "%s", dospath(settings.dir));
    unsigned batch_count = 0;
    int failed = 0;
    char lines[4 * LINESIZE];
    if (sh && put_lines(f, lines, shell_script_head(lines, sizeof lines)) < 0)
        failed = 1;
    for (unsigned i = 0; i < archive_table.count; ++i) {
        const archive_entry &row = archive_table.rows[i];
        if (row.found == 0)
            continue;
        int len;
        if (sh) {
            len = shell_script_row(row, lines, sizeof lines);
        } else {
            len = dos_row_lines(row, row.found, dir, lines, sizeof lines);
        }
        if (put_lines(f, lines, len) < 0)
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

int exit_status(unsigned batch_count)
{
    // Kept to the low 8 bits on every host, as MS-DOS hands on only those as the error level.
    return ((batch_count == 0 ? 1 : 0) | settings.norun) & 0xFF;
}
