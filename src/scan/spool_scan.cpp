// Article selection: the number of an article is its name, its archive is the first word of its
// Archive-name header, and every row of the archive table that asks for that archive keeps the
// highest matching number. The names and the articles come from an article source.
//
// Nothing may be skipped for good. A listing does not return an article that arrives while it
// runs unless it happens to sort after the listing's cursor, so articles that arrive during the
// scan are looked for afterwards (unless the source says its listing is whole): every number between the last search number and the highest
// one seen that the listing did not give is looked up by number, or when there are many the
// source is listed again. The listed numbers are kept in a store of fixed size; a listing that
// gives more keeps the lower half and holds the saved number below the rest, which the next run
// looks at again. An article that is there but cannot be read, and an empty one that changed
// lately (a server writes an article into the file it has made), keep the saved number below
// it, so that the next run tries it again. The first listing tells the source which articles
// will be taken, so that it may fetch them ahead of the listing.
#include "scan/spool_scan.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/listing_store.h"
#include "scan/header.h"

#include <stdio.h>
#include <string.h>

namespace {

const article_source *source = nullptr;
uint32_t last_search = 0;   // articles at or below it are not looked at
uint32_t highest_seen = 0;  // the highest article number seen

char header[LINESIZE];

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

// Holds the number below the empty article `n` while it may still be being written; one that
// has stood empty longer is passed over, so that a stray empty file does not hold the number for
// ever.
void judge_empty(uint32_t n)
{
    long age;
    if (source->age(n, &age) != 0)
        return;
    int recent = age < EMPTY_WAIT && age > -EMPTY_AHEAD;
    fprintf(stderr, "%s: empty article \"%s\" %s\n", PROGRAM_NAME, source->path(n),
            recent ? "held back" : "passed over");
    if (recent)
        hold_below(n);
}

// Looks at article `n` and records it against every matching row; `report_path` names it in the
// report, and `value` is its Archive-name as the source gave it (null: the article is opened).
// One that cannot be opened or read for a cause other than having gone since the listing (no
// permission, no descriptor left, an I/O error) holds the number below it.
void take_article(uint32_t n, const char *report_path, const char *value)
{
    int unreadable = 0, empty = 0;
    const char *archive = nullptr;
    if (value != nullptr) {
        archive = value_word(value, value + strlen(value), header);
        if (archive[0] == '\0')
            return;
    } else if (text_file *f = source->open(n, &unreadable)) {
        archive = archive_name(f, header, &empty);
        unreadable = archive == nullptr && text_read_failed(f);
        text_close(f);
    }
    if (archive == nullptr) {
        if (unreadable) {
            fprintf(stderr, "%s: cannot read article \"%s\"\n", PROGRAM_NAME, source->path(n));
            hold_below(n);
        } else if (empty) {
            judge_empty(n);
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

// Returns the number of the article named `name` when it is one the run takes, its number
// written plainly and above the last search number; else 0. The batch file names an article by
// its number, so an article whose name is not its number written plainly (00012, -1, 123456~1,
// or 65537 with 16-bit numbers) would have another file copied in its place.
uint32_t new_article(const char *name)
{
    uint32_t n = article_number(decimal_value_32(name));
    return n > last_search && is_plain_number(name, n) ? n : 0;
}

// Whether the read-ahead may fetch the article named `name`: whether the scan will take it.
int wanted_article(const char *name)
{
    return new_article(name) != 0;
}

// The first listing's callback: a name that the run takes raises the highest number seen, whether
// or not its article has a header that a row asks for.
void select_listed(const char *name, const char *report_path, const char *archive)
{
    uint32_t n = new_article(name);
    if (n == 0) {
        uint32_t value = decimal_value_32(name);
        if (article_number(value) != value && !wide_told && is_plain_number(name, value)) {
            wide_told = 1;
            fprintf(stderr, "%s: spool directory \"%s\" holds article numbers above 65535; use /numbers=32\n",
                    PROGRAM_NAME, source->where);
        }
        return;
    }
    if (n > highest_seen)
        highest_seen = n;
    note_listed(n);
    take_article(n, report_path, archive);
}

// The second listing's callback: takes the articles the first one missed.
void take_late(const char *name, const char *report_path, const char *archive)
{
    uint32_t n = new_article(name);
    if (n == 0 || n > covered() || is_listed(n))
        return;
    take_article(n, report_path, archive);
}

// Looks up by number the article `n` that the listing did not give.
void look_up(uint32_t n)
{
    const char *report_path = source->look_up(n);
    if (report_path != nullptr)
        take_article(n, report_path, nullptr);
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
        return source->list(last_search, take_late, nullptr);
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

scan_result scan_articles(const article_source *from, uint32_t last)
{
    source = from;
    last_search = highest_seen = last;
    scan_result result = {0, 0};
    if (source->list(last_search, select_listed, wanted_article) < 0 || (!source->whole && take_late_arrivals() < 0)) {
        result.highest = highest_seen;
        return result;
    }
    if (highest_seen > ceiling) {
        fprintf(stderr, "%s: more new articles than one run can follow; the next run looks above %u again\n",
                PROGRAM_NAME, static_cast<unsigned>(ceiling));
        highest_seen = ceiling;
    }
    if (lowest_held != 0 && lowest_held - 1 < highest_seen)
        highest_seen = lowest_held - 1;
    result.highest = highest_seen;
    result.searched = 1;
    return result;
}

void fetch_found(const article_source *from)
{
    if (from->fetch != nullptr) {
        for (unsigned i = 0; i < archive_table.count; ++i) {
            uint32_t n = archive_table.rows[i].found;
            int fetched = 0;
            for (unsigned j = 0; j < i && !fetched; ++j)
                fetched = archive_table.rows[j].found == n;
            if (n == 0 || fetched || from->fetch(n) == 0)
                continue;
            // Gone since it was listed: every row that found it is passed over.
            for (unsigned j = i; j < archive_table.count; ++j)
                if (archive_table.rows[j].found == n)
                    archive_table.rows[j].found = 0;
        }
    }
    if (from->finish != nullptr)
        from->finish();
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
    source = nullptr;
    last_search = 0;
    highest_seen = 0;
    lowest_held = 0;
    listed_count = 0;
    room = 0;
    ceiling = 0xFFFFFFFFu;
    wide_told = 0;
}
