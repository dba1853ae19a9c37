// The batch file and the exit status. The batch file is what the calling script runs, so a batch
// file that could not be written whole is removed and the run reports failure. It is a DOS batch
// file, or with /script=sh a shell script with the same steps. With /commit=batch every row runs,
// a failed one included, and the last step saves the last search number only when every row
// succeeded; after a listing that failed part-way there is no such step.
// A row whose lines could not be written, or would be cut where the host's command interpreter
// cuts long lines, is refused before the run.
#include "output/batch.h"
#include "common/article_path.h"
#include "common/dospath.h"
#include "common/sizes.h"
#include "common/stop.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "output/shell_script.h"
#include "platform/host_facts.h"
#include "platform/host_file.h"
#include "platform/text_file.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

text_file *pending = nullptr;
unsigned pending_count = 0;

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

// A DOS batch file that saves the number jumps to the label "notsaved" when it is not to save.
// The variable ARTSIFT_OK says whether every row succeeded: set to 1 by its opening line and
// cleared by a row that fails (and by the last line), so that an environment with no room for it
// keeps the number as it was. The save runs after its test.
const char DOS_HEAD[] = "set ARTSIFT_OK=1\n";
const char ROW_FAILED[] = "set ARTSIFT_OK=\n";
const char SAVE_TEST[] = "if not \"%ARTSIFT_OK%\"==\"1\" goto notsaved\n";

// Writes the DOS lines of `row`, its article in the spool directory `dir` and `index` its place
// in the table; returns their length, or -1 when they do not fit. With /commit=batch a row that
// fails clears ARTSIFT_OK and the rows after it still run. Its copy is judged by the file it
// leaves, not by the error level, which COMMAND.COM's copy does not set (the level of an earlier
// packer would stand): a copy of an earlier run goes first, so that a copy that failed leaves
// nothing, and the packer runs only on a copy that is there.
int dos_row(const archive_entry &row, unsigned index, const char *dir, char *out, size_t size)
{
    char article[PATHSIZE + 16];
    article_path(article, sizeof article, dir, row.found);
    int len;
    if (settings.commit == COMMIT_BATCH) {
        // A row without a name copies the article into the folder under its own name, its number.
        char number[12];
        const char *name = row.name;
        if (name[0] == '\0') {
            snprintf(number, sizeof number, "%u", static_cast<unsigned>(row.found));
            name = number;
        }
        const char *t = settings.temp;
        len = snprintf(out, size,
                       "if exist %s%s del %s%s\ncopy %s %s%s\nif not exist %s%s goto failed%u\n%s %s %s%s\n"
                       "if not errorlevel 1 goto done%u\n:failed%u\n%s:done%u\n",
                       t, name, t, name, dospath(article), t, name, t, name, index, settings.packer, row_text(row.file),
                       t, name, index, index, ROW_FAILED, index);
    } else {
        len = snprintf(out, size, "copy %s %s%s\n%s %s %s%s\n", dospath(article), settings.temp, row.name,
                       settings.packer, row_text(row.file), settings.temp, row.name);
    }
    return len < static_cast<int>(size) ? len : -1;
}

// Room for the lines of one row, whatever its kind.
const size_t ROW_LINES_SIZE = 4 * LINESIZE;

// Writes the lines of `row`, its article in the spool directory `dir` and `index` its place in
// the table, into `out` (`size` bytes); returns their length, or -1 when they do not fit.
int row_lines(const archive_entry &row, unsigned index, const char *dir, char *out, size_t size)
{
    if (settings.script == SCRIPT_SH)
        return shell_script_row(row, dir, out, size);
    return dos_row(row, index, dir, out, size);
}


// Writes the closing lines of a DOS batch file that saves `number` as the last search number,
// once every row succeeded; returns their length, or -1 when they do not fit. The variable goes
// either way, so that nothing of the run stays in the environment. The number goes out as echo
// writes it, with a carriage return and a line feed, the bytes the run would have written. The redirection
// comes first, so that no digit before the '>' can be taken for a handle.
int dos_save(uint32_t number, char *out, size_t size)
{
    char last[PATHSIZE];
    snprintf(last, sizeof last, "%s", dospath(settings.last));
    unsigned n = static_cast<unsigned>(number);
    int len;
    // Where the host replaces files whole, so does the batch file.
    if (host_replaces_whole())
        len = snprintf(out, size,
                       "%s>%s.new echo %u\nif errorlevel 1 goto notsaved\nmove /y %s.new %s >nul\n:notsaved\n%s",
                       SAVE_TEST, last, n, last, last, ROW_FAILED);
    else
        len = snprintf(out, size, "%s>%s echo %u\n:notsaved\n%s", SAVE_TEST, last, n, ROW_FAILED);
    return len < static_cast<int>(size) ? len : -1;
}

// The longest article name that a DOS copy line names: 8 characters, all a DOS name has.
const uint32_t LONGEST_NAME = 99999999;

// Returns 1 when the lines of `row` fit the room the writer gives them for the spool directory
// `dir` with the run's largest article number (a news server's take all 32 bits), else 0.
int row_fits(const archive_entry &row, const char *dir)
{
    archive_entry largest = row;
    largest.found = settings.numbers == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    char lines[ROW_LINES_SIZE];
    return row_lines(largest, MAXARCHIVES, dir, lines, sizeof lines) >= 0;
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

size_t longest_row_line(const archive_entry &row, const char *dir)
{
    archive_entry longest = row;
    longest.found = LONGEST_NAME;
    char lines[ROW_LINES_SIZE];
    int len = dos_row(longest, MAXARCHIVES, dir, lines, sizeof lines);
    return len < 0 ? sizeof lines : longest_line(lines, static_cast<size_t>(len));
}

void check_batch_lines(const char *dir)
{
    // A row whose lines had no room would keep every run that finds it from writing the batch
    // file, and the other rows would wait with it.
    for (unsigned i = 0; i < archive_table.count; ++i)
        if (!row_fits(archive_table.rows[i], dir))
            stop_run(1, "%s: the batch lines of this row would be longer than %u characters\n", row_origin(i),
                     static_cast<unsigned>(ROW_LINES_SIZE - 1));
    unsigned limit = batch_line_limit();
    if (limit == 0 || settings.script != SCRIPT_BAT)
        return;
    for (unsigned i = 0; i < archive_table.count; ++i) {
        size_t longest = longest_row_line(archive_table.rows[i], dir);
        if (longest > limit)
            stop_run(1, "%s: a batch line of up to %u characters, more than the %u that DOS runs\n", row_origin(i),
                     static_cast<unsigned>(longest), limit);
    }
    // The closing lines of /commit=batch name only the last file, of at most 65 characters, and
    // always fit.
}

void check_batch_file()
{
    if (!host_can_replace(settings.batch))
        stop_run(1, "cannot open batch file \"%s\" for write\n", settings.batch);
}

unsigned write_batch(const char *dir, uint32_t number, int saves)
{
    int sh = settings.script == SCRIPT_SH;
    text_file *f = text_open(settings.batch, sh ? "wb" : "wt");
    if (f == nullptr)
        stop_run(1, "cannot open batch file \"%s\" for write\n", settings.batch);
    unsigned batch_count = 0;
    int failed = 0;
    char lines[ROW_LINES_SIZE];
    if (sh && put_lines(f, lines, shell_script_head(saves, lines, sizeof lines)) < 0)
        failed = 1;
    if (!sh && settings.commit == COMMIT_BATCH && put_lines(f, DOS_HEAD, sizeof DOS_HEAD - 1) < 0)
        failed = 1;
    for (unsigned i = 0; i < archive_table.count; ++i) {
        const archive_entry &row = archive_table.rows[i];
        if (row.found == 0)
            continue;
        if (put_lines(f, lines, row_lines(row, i + 1, dir, lines, sizeof lines)) < 0)
            failed = 1;
        ++batch_count;
    }
    if (settings.commit == COMMIT_BATCH && batch_count > 0 && saves) {
        int len = sh ? shell_script_save(number, lines, sizeof lines) : dos_save(number, lines, sizeof lines);
        if (put_lines(f, lines, len) < 0)
            failed = 1;
    } else if (!sh && settings.commit == COMMIT_BATCH && put_lines(f, ROW_FAILED, sizeof ROW_FAILED - 1) < 0) {
        failed = 1;  // the variable goes, whether or not a row was written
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

void batch_reset()
{
    pending = nullptr;
    pending_count = 0;
}
