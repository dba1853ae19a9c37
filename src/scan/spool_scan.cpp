// Article selection: the number of an article is its file name, its archive is the first word
// of its Archive-name header, and every row of the archive table that asks for that archive
// keeps the highest matching number.
//
// Nothing may be skipped for good. A listing does not return a file made while it runs unless
// the file happens to sort after the listing's cursor, so articles that arrive during the scan
// are looked for afterwards: every number between the last search number and the highest one
// seen that the listing did not give is looked up by name, or when there are many the spool is
// listed again. The listed numbers are kept in a store of fixed size; a listing that gives more
// keeps the lower half and holds the saved number below the rest, which the next run looks at
// again. An article that is there but cannot be read, and an empty one that changed lately (a
// server writes an article into the file it has made), keep the saved number below it, so that
// the next run tries it again. While the first listing runs slowly, read-ahead helpers ask the
// host for the articles a little way ahead of it.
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
// since the listing (no permission, no descriptor left, an I/O error), and whether it had no
// line at all.
int unreadable = 0;
int empty = 0;

// The lowest number of an article that holds the saved number below it; 0 for none.
uint32_t lowest_held = 0;

// The plain numbers above the last search number and at most `ceiling` that the listing gave,
// in the first `listed_count` entries of the store; sorted once the listing has ended.
unsigned listed_count = 0;
unsigned room = 0;  // entries of the store in use; 0 for all of them
uint32_t ceiling = 0xFFFFFFFFu;
uint32_t *store = nullptr;  // the host's, taken on first use
unsigned store_room = 0;

// Whether the run has said that the spool holds numbers too wide for 16 bits.
int wide_told = 0;

// The directory part of the scan's paths, as the listing gave it, for the report of an article
// found by name.
char report_dir[PATHSIZE];

void hold_below(uint32_t n)
{
    if (lowest_held == 0 || n < lowest_held)
        lowest_held = n;
}

// Returns how many numbers the store holds, taking it from the host on first use.
unsigned capacity()
{
    if (store == nullptr)
        store = listing_store(&store_room);
    return room != 0 && room < store_room ? room : store_room;
}

// Moves the number at `root` down the heap of the first `count` numbers of the store.
void sift(unsigned root, unsigned count)
{
    uint32_t *a = store;
    for (;;) {
        unsigned child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && a[child + 1] > a[child])
            ++child;
        if (a[root] >= a[child])
            return;
        uint32_t t = a[root];
        a[root] = a[child];
        a[child] = t;
        root = child;
    }
}

// Sorts the first `count` numbers of the store in place (a heap sort needs no room of its own).
void sort_listed(unsigned count)
{
    for (unsigned start = count / 2; start-- > 0;)
        sift(start, count);
    for (unsigned end = count; end-- > 1;) {
        uint32_t t = store[0];
        store[0] = store[end];
        store[end] = t;
        sift(0, end);
    }
}

// Notes that the listing gave the plain number `n`, above the last search number.
void note_listed(uint32_t n)
{
    if (n > ceiling)
        return;
    if (listed_count == capacity()) {
        sort_listed(listed_count);
        unsigned keep = listed_count / 2;
        ceiling = store[keep] - 1;
        while (keep > 0 && store[keep - 1] > ceiling)
            --keep;
        listed_count = keep;
        if (n > ceiling)
            return;
    }
    store[listed_count++] = n;
}

// Whether the sorted store holds `n`.
int is_listed(uint32_t n)
{
    unsigned low = 0, high = listed_count;
    while (low < high) {
        unsigned mid = low + (high - low) / 2;
        if (store[mid] < n)
            low = mid + 1;
        else
            high = mid;
    }
    return low < listed_count && store[low] == n;
}

// The highest number whose looking-at the store can vouch for.
uint32_t covered()
{
    return highest_seen < ceiling ? highest_seen : ceiling;
}

// Reads the Archive-name of the article at `path`, noting in `unreadable` whether it failed and
// in `empty` whether there was nothing to read.
char *read_archive_name(const char *path, int listed)
{
    empty = 0;
    text_file *f = listed ? text_open_listed(path) : text_open(path, "r");
    // An open that lacked a descriptor gets back those of the read-ahead helpers.
    if (f == nullptr && text_open_failure() == TEXT_FAILED && read_ahead_let_go())
        f = listed ? text_open_listed(path) : text_open(path, "r");
    if (f == nullptr) {
        unreadable = text_open_failure() == TEXT_FAILED;
        return nullptr;
    }
    char *value = header_word(f, HEADER_NAME, HEADERLINES, header, &empty);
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

// Holds the number below the empty article `n` at `path` while it may still be being written;
// one that has stood empty longer is passed over, so that a stray empty file does not hold the
// number for ever.
void judge_empty(uint32_t n, const char *path)
{
    find_data entry;
    if (find_name(path, ATTR_ARCHIVE, &entry) != 0)
        return;
    long age = find_age(&entry);
    int recent = age < EMPTY_WAIT && age > -EMPTY_AHEAD;
    fprintf(stderr, "%s: empty article \"%s\" %s\n", PROGRAM_NAME, path, recent ? "held back" : "passed over");
    if (recent)
        hold_below(n);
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
            hold_below(n);
        } else if (empty) {
            judge_empty(n, path);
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

// The callback of the second listing: takes the articles the first one missed.
int take_late(scan_record *record)
{
    uint32_t n = article_number(decimal_value_32(record->name));
    if (n <= last_search || n > covered() || !is_plain_number(record->name, n) || is_listed(n))
        return 0;
    take_article(n, record->name, record->path);
    return 0;
}

// Looks up by name the article `n` that the listing did not give; only a regular file (or a
// link to one) is taken, as the listing would have.
void look_up(uint32_t n)
{
    char name[NAMESIZE], path[PATHSIZE], report_path[PATHSIZE + NAMESIZE];
    snprintf(name, sizeof name, "%u", static_cast<unsigned>(n));
    put_text(path, sizeof path, put_text(path, sizeof path, 0, settings.dir, strlen(settings.dir)), name,
             strlen(name));
    find_data entry;
    if (find_name(path, ATTR_ARCHIVE, &entry) != 0)
        return;
    snprintf(report_path, sizeof report_path, "%s%s", report_dir, name);
    take_article(n, name, report_path);
}

// Takes the articles numbered above the last search number and at most covered() that the
// listing did not give; returns 0, or -1 when the second listing fails.
int take_late_arrivals()
{
    capacity();
    sort_listed(listed_count);
    const uint32_t top = covered();
    uint32_t distinct = 0;
    for (unsigned i = 0; i < listed_count; ++i)
        distinct += i == 0 || store[i] != store[i - 1];
    uint32_t missed = top - last_search - distinct;
    if (missed == 0)
        return 0;
    if (missed > LATE_LOOKUPS)
        return dirscan(settings.dir, ATTR_ARCHIVE, take_late) == SCAN_CANNOT_SEARCH ? -1 : 0;
    // Most missed numbers are articles that were cancelled or have expired: one failed look-up
    // each.
    unsigned i = 0;
    for (uint32_t n = last_search + 1; n <= top && n != 0; ++n) {
        while (i < listed_count && store[i] < n)
            ++i;
        if (i == listed_count || store[i] != n)
            look_up(n);
    }
    return 0;
}

}  // namespace

int scan_spool()
{
    read_ahead_start(settings.dir, wanted_article);
    int listed = dirscan(settings.dir, ATTR_ARCHIVE, select_article);
    read_ahead_stop();
    if (listed == SCAN_CANNOT_SEARCH || take_late_arrivals() < 0)
        return -1;
    if (highest_seen > ceiling) {
        fprintf(stderr, "%s: more new articles than one run can follow; the next run looks above %u again\n",
                PROGRAM_NAME, static_cast<unsigned>(ceiling));
        highest_seen = ceiling;
    }
    if (lowest_held != 0 && lowest_held - 1 < highest_seen)
        highest_seen = lowest_held - 1;
    return 0;
}

int select_article(scan_record *record)
{
    if (report_dir[0] == '\0')
        put_text(report_dir, sizeof report_dir, 0, record->path, static_cast<size_t>(record->name - record->path));
    uint32_t value = decimal_value_32(record->name);
    uint32_t n = article_number(value);
    // The batch file names an article by its number, so an article whose name is not its number
    // written plainly (00012, -1, 123456~1, or 65537 with 16-bit numbers) would have another
    // file copied in its place: it is not taken, and it does not raise the highest number seen.
    if (!is_plain_number(record->name, n)) {
        if (n != value && !wide_told && is_plain_number(record->name, value)) {
            wide_told = 1;
            fprintf(stderr, "%s: spool directory \"%s\" holds article numbers above 65535; use /numbers=32\n",
                    PROGRAM_NAME, settings.dir);
        }
        return 0;
    }
    if (n <= last_search)
        return 0;
    if (n > highest_seen)
        highest_seen = n;
    note_listed(n);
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

void select_limit_room(unsigned entries)
{
    room = entries;
}

void select_reset()
{
    last_search = 0;
    highest_seen = 0;
    unreadable = 0;
    empty = 0;
    lowest_held = 0;
    listed_count = 0;
    room = 0;
    ceiling = 0xFFFFFFFFu;
    wide_told = 0;
    report_dir[0] = '\0';
}
