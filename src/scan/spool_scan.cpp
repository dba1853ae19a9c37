// Article selection: the number of an article is its file name, its archive is the first word
// of its Archive-name header, and every row of the archive table that asks for that archive
// keeps the highest matching number.
//
// Nothing may be skipped for good. A listing does not return a file made while it runs unless
// the file happens to sort after the listing's cursor, so articles that arrive during the scan
// are looked for afterwards: a news server numbers articles in order, so only numbers just below
// the highest one seen can have been missed, and those the listing did not give are looked up by
// name, or found by a second listing when there are many. An article that is there but cannot be
// read keeps the saved number below it, so that the next run tries it again. While the first
// listing runs slowly, read-ahead helpers ask the host for the articles a little way ahead of it.
#include "scan/spool_scan.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/read_ahead.h"
#include "scan/header.h"

#include <stdio.h>
#include <string.h>

uint32_t last_search = 0;
uint32_t highest_seen = 0;

namespace {

char header[LINESIZE];
const char HEADER_NAME[] = "archive-name:";

// Whether the article read last could not be opened or read for a cause other than having gone
// since the listing (no permission, no descriptor left, an I/O error).
int unreadable = 0;

// The lowest number of an article that could not be read; 0 for none.
uint32_t lowest_unreadable = 0;

// Which of the numbers in (highest_seen - SEEN_WINDOW, highest_seen] the listing gave, one bit
// each at the number modulo SEEN_WINDOW.
unsigned char seen[SEEN_WINDOW / 8];

// The directory part of the scan's paths, as the listing gave it, for the report of an article
// found by name.
char report_dir[PATHSIZE];

int is_seen(uint32_t n) { return (seen[n % SEEN_WINDOW / 8] >> (n % 8)) & 1; }
void mark_seen(uint32_t n) { seen[n % SEEN_WINDOW / 8] |= static_cast<unsigned char>(1u << (n % 8)); }
void clear_seen(uint32_t n) { seen[n % SEEN_WINDOW / 8] &= static_cast<unsigned char>(~(1u << (n % 8))); }

// Raises highest_seen to `n`; the numbers coming into the window have not been seen.
void raise_highest(uint32_t n)
{
    for (uint32_t m = n; m > highest_seen && n - m < SEEN_WINDOW; --m)
        clear_seen(m);
    highest_seen = n;
}

// The lowest number whose looking-at the window still holds, above the last search number.
uint32_t window_start()
{
    uint32_t start = highest_seen >= SEEN_WINDOW ? highest_seen - SEEN_WINDOW + 1u : 1u;
    return start > last_search ? start : last_search + 1u;
}

// Reads the Archive-name of the article at `path`, noting in `unreadable` whether it failed.
char *read_archive_name(const char *path, int listed)
{
    text_file *f = listed ? text_open_listed(path) : text_open(path, "r");
    // An open that lacked a descriptor gets back those of the read-ahead helpers.
    if (f == nullptr && text_open_failure() == TEXT_FAILED && read_ahead_let_go())
        f = listed ? text_open_listed(path) : text_open(path, "r");
    if (f == nullptr) {
        unreadable = text_open_failure() == TEXT_FAILED;
        return nullptr;
    }
    char *value = header_word(f, HEADER_NAME, HEADERLINES, header);
    unreadable = value == nullptr && text_read_failed(f);
    text_close(f);
    return unreadable ? nullptr : value;
}

// Copies the first `len` bytes of `from` to `to` + `at` within `size` bytes and terminates them;
// returns where they end. Paths are joined so, as snprintf costs more than the rest of an
// article's way to its open.
size_t put_text(char *to, size_t size, size_t at, const char *from, size_t len)
{
    if (at > size - 1)
        at = size - 1;
    if (len > size - 1 - at)
        len = size - 1 - at;
    memcpy(to + at, from, len);
    to[at + len] = '\0';
    return at + len;
}

// Looks at article `n`, named `name` in the spool, and records it against every matching row;
// `report_path` names it in the report.
void take_article(uint32_t n, const char *name, const char *report_path)
{
    char path[PATHSIZE];
    put_text(path, sizeof path, put_text(path, sizeof path, 0, settings.dir, strlen(settings.dir)), name,
             strlen(name));
    const char *archive = read_archive_name(path, 1);
    if (archive == nullptr) {
        if (unreadable) {
            fprintf(stderr, "%s: cannot read article \"%s\"\n", PROGRAM_NAME, path);
            if (lowest_unreadable == 0 || n < lowest_unreadable)
                lowest_unreadable = n;
        }
        return;
    }
    for (unsigned i = 0; i < archive_table.count; ++i) {
        archive_entry &row = archive_table.rows[i];
        if (!fold_equal(row.archive, archive))
            continue;
        printf("%s (%s)\n", dospath(report_path), archive);
        if (n > row.found)
            row.found = n;
    }
}

// Whether the read-ahead helper should ask for the file `name`: the test select_article makes
// before it takes an article.
int wanted_article(const char *name)
{
    uint32_t n = article_number(decimal_value_32(name));
    return n > last_search && is_plain_number(name, n);
}

// The callback of the second listing: takes the articles of the window the first one missed.
int take_late(scan_record *record)
{
    uint32_t n = article_number(decimal_value_32(record->name));
    if (n < window_start() || n > highest_seen || is_seen(n) || !is_plain_number(record->name, n))
        return 0;
    mark_seen(n);
    take_article(n, record->name, record->path);
    return 0;
}

// Takes the articles numbered at or below the highest one seen that the listing did not give.
void take_late_arrivals()
{
    unsigned missed = 0;
    for (uint32_t n = window_start(); n <= highest_seen && n != 0; ++n)
        missed += !is_seen(n);
    if (missed == 0)
        return;
    if (missed > LATE_LOOKUPS) {
        dirscan(settings.dir, ATTR_ARCHIVE, take_late);
        return;
    }
    // Most missed numbers are articles that were cancelled or have expired: one failed open each.
    for (uint32_t n = window_start(); n <= highest_seen && n != 0; ++n) {
        if (is_seen(n))
            continue;
        char name[NAMESIZE], report_path[PATHSIZE + NAMESIZE];
        snprintf(name, sizeof name, "%u", static_cast<unsigned>(n));
        snprintf(report_path, sizeof report_path, "%s%s", report_dir, name);
        take_article(n, name, report_path);
    }
}

}  // namespace

int scan_spool()
{
    read_ahead_start(settings.dir, wanted_article);
    int listed = dirscan(settings.dir, ATTR_ARCHIVE, select_article);
    read_ahead_stop();
    if (listed == SCAN_CANNOT_SEARCH)
        return -1;
    take_late_arrivals();
    if (lowest_unreadable != 0)
        highest_seen = lowest_unreadable - 1;
    return 0;
}

int select_article(scan_record *record)
{
    uint32_t n = article_number(decimal_value_32(record->name));
    if (n <= last_search)
        return 0;
    if (n > highest_seen)
        raise_highest(n);
    if (report_dir[0] == '\0')
        put_text(report_dir, sizeof report_dir, 0, record->path, static_cast<size_t>(record->name - record->path));
    // The batch file names an article by its number, so an article whose name is not its number
    // written plainly (00012, -1, or 65537 with 16-bit numbers) would have another file copied in
    // its place: it counts towards the highest number seen, but is not taken.
    if (!is_plain_number(record->name, n))
        return 0;
    if (n >= window_start())
        mark_seen(n);
    read_ahead_taken();
    take_article(n, record->name, record->path);
    return 0;
}

char *archive_name_of(const char *path)
{
    return read_archive_name(path, 0);
}

int flush_report()
{
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : -1;
}

void select_reset()
{
    last_search = 0;
    highest_seen = 0;
    unreadable = 0;
    lowest_unreadable = 0;
    memset(seen, 0, sizeof seen);
    report_dir[0] = '\0';
}
