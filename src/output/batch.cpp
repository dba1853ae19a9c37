// The batch file and the last search number. The batch file is what the calling script runs,
// so a batch file that could not be written whole is removed and the run reports failure.
#include "output/batch.h"
#include "common/dospath.h"
#include "common/sizes.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/text_file.h"
#include "scan/spool_scan.h"

#include <stdio.h>
#include <string.h>

namespace {

// Returns the value of an unsigned decimal number at the start of `f` as "%u" reads it: after
// whitespace and an optional sign, kept to its low 16 bits; `fallback` when no digit comes.
unsigned short read_unsigned(text_file *f, unsigned short fallback)
{
    int c;
    do
        c = text_getc(f);
    while (c == ' ' || (c >= '\t' && c <= '\r'));
    int negative = 0;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = text_getc(f);
    }
    if (c < '0' || c > '9')
        return fallback;
    unsigned value = 0;
    for (; c >= '0' && c <= '9'; c = text_getc(f))
        value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFFFu;
    if (negative)
        value = (0x10000u - value) & 0xFFFFu;
    return static_cast<unsigned short>(value);
}

const char *or_null(const char *text)
{
    return text != nullptr ? text : "(null)";
}

}  // namespace

void load_last_search()
{
    text_file *f = text_open(settings.last, "rt");
    if (f == nullptr)
        return;
    last_search = read_unsigned(f, last_search);
    highest_seen = last_search;
    text_close(f);
}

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
    if (text_close(f) < 0 || failed) {
        text_remove(settings.batch);
        stop_run(1, "cannot write batch file \"%s\"\n", settings.batch);
    }
    if (batch_count == 0)
        text_remove(settings.batch);
    return batch_count;
}

void save_last_search()
{
    text_file *f = text_open(settings.last, "wt");
    int failed = f == nullptr;
    if (f != nullptr) {
        char number[16];
        int len = snprintf(number, sizeof number, "%u\n", highest_seen);
        failed = text_write(f, number, static_cast<size_t>(len)) < 0;
        failed = text_close(f) < 0 || failed;
    }
    if (failed)
        fprintf(stderr, "%s: could not open file \"%s\" for writing last search number\n", PROGRAM_NAME,
                settings.last);
}

int exit_status(unsigned batch_count)
{
    return (batch_count == 0 ? 1 : 0) | settings.norun;
}
