// Article selection: the number of an article is its name (or the number its source gives), its
// archive is the first word of its Archive-name header, and every row of the archive table that
// asks for that archive keeps the highest matching number. The articles come from an article
// source, whose listing's callbacks are handed the selection's state.
//
// Nothing may be skipped for good. A listing does not return an article that arrives while it
// runs unless it happens to sort after the listing's cursor, so articles that arrive during the
// scan are looked for afterwards (unless the source says its listing is whole): every number
// between the last search number and the highest one seen that the listing did not give is
// looked up by number, or when there are many the source is listed again. The listed numbers are
// kept in a store of fixed size; a listing that gives more keeps the lower half and holds the
// saved number below the rest, which the next run looks at again. An article that is there but
// cannot be read, and an empty one that changed lately (a server writes an article into the file
// it has made), keep the saved number below it, so that the next run tries it again. The first
// listing tells the source which articles will be taken, so that it may fetch them ahead of the
// listing.
#include "select/select.h"
#include "common/chars.h"
#include "common/decimal.h"
#include "common/dospath.h"
#include "common/sorted.h"
#include "common/stop.h"
#include "config/settings.h"
#include "platform/host_failure.h"
#include "platform/listing_store.h"
#include "select/header.h"

#include <stdio.h>
#include <string.h>

namespace {

// What the selection keeps while it runs, handed to every step and to the listing's callbacks.
struct selection {
    const article_source *source;
    uint32_t last_search;   // articles at or below it are not looked at
    uint32_t highest_seen;  // the highest article number seen
    // The lowest number of an article that holds the saved number below it; 0 for none.
    uint32_t lowest_held;
    // The plain numbers above the last search number and at most `ceiling` that the listing
    // gave, in the first `listed_count` entries of the store; sorted once the listing has ended.
    unsigned listed_count;
    unsigned room;  // entries of the store in use; 0 for all of them
    uint32_t ceiling;
    uint32_t *store;  // the host's, taken on first use
    unsigned store_room;
    int wide_told;  // whether the run has said that the source holds numbers too wide for 16 bits
    char header[LINESIZE];
};

const selection START = {nullptr, 0, 0, 0, 0, 0, 0xFFFFFFFFu, nullptr, 0, 0, {0}};

// The run's selection; the store taken from the host is kept across a reset.
selection run_selection = START;

void hold_below(selection *s, uint32_t n)
{
    if (s->lowest_held == 0 || n < s->lowest_held)
        s->lowest_held = n;
}

// Returns how many numbers the store holds, taking it from the host on first use.
unsigned capacity(selection *s)
{
    if (s->store == nullptr)
        s->store = listing_store(&s->store_room);
    return s->room != 0 && s->room < s->store_room ? s->room : s->store_room;
}

// Moves the number at `root` down the heap of the first `count` numbers of `a`.
void sift(uint32_t *a, unsigned root, unsigned count)
{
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

// Sorts the first `count` numbers of `a` in place (a heap sort needs no room of its own).
void sort_listed(uint32_t *a, unsigned count)
{
    for (unsigned start = count / 2; start-- > 0;)
        sift(a, start, count);
    for (unsigned end = count; end-- > 1;) {
        uint32_t t = a[0];
        a[0] = a[end];
        a[end] = t;
        sift(a, 0, end);
    }
}

// Notes that the listing gave the plain number `n`, above the last search number.
void note_listed(selection *s, uint32_t n)
{
    if (n > s->ceiling)
        return;
    if (s->listed_count == capacity(s)) {
        sort_listed(s->store, s->listed_count);
        unsigned keep = s->listed_count / 2;
        s->ceiling = s->store[keep] - 1;
        while (keep > 0 && s->store[keep - 1] > s->ceiling)
            --keep;
        s->listed_count = keep;
        if (n > s->ceiling)
            return;
    }
    s->store[s->listed_count++] = n;
}

// Whether the sorted store holds `n`.
int is_listed(const selection *s, uint32_t n)
{
    return sorted_place(s->store, s->listed_count, n) >= 0;
}

// The highest number whose looking-at the store can vouch for.
uint32_t covered(const selection *s)
{
    return s->highest_seen < s->ceiling ? s->highest_seen : s->ceiling;
}

// Holds the number below the empty article `n` while it may still be being written; one that
// has stood empty longer is passed over, so that a stray empty file does not hold the number for
// ever.
void judge_empty(selection *s, uint32_t n)
{
    const article_source *from = s->source;
    long age;
    if (from->age == nullptr || from->age(from->own, n, &age) != 0)
        return;
    int recent = age < EMPTY_WAIT && age > -EMPTY_AHEAD;
    fprintf(stderr, "%s: empty article \"%s\" %s\n", PROGRAM_NAME, from->path(from->own, n),
            recent ? "held back" : "passed over");
    if (recent)
        hold_below(s, n);
}

// Looks at article `n` and records it against every matching row; `report_path` names it in the
// report, and `value` is its Archive-name as the source gave it (null: the article is opened).
// One that cannot be opened or read for a cause other than having gone since the listing (no
// permission, no descriptor left, an I/O error) holds the number below it.
void take_article(selection *s, uint32_t n, const char *report_path, const char *value)
{
    const article_source *from = s->source;
    int unreadable = 0, empty = 0;
    const char *archive = nullptr;
    if (value != nullptr) {
        archive = value_word(value, value + strlen(value), s->header);
        if (archive[0] == '\0')
            return;
    } else if (text_file *f = from->open != nullptr ? from->open(from->own, n, &unreadable) : nullptr) {
        archive = archive_name(f, s->header, &empty);
        unreadable = archive == nullptr && text_read_failed(f);
        text_close(f);
    }
    if (archive == nullptr) {
        if (unreadable) {
            fprintf(stderr, "%s: cannot read article \"%s\": %s\n", PROGRAM_NAME, from->path(from->own, n),
                    host_failure_text());
            hold_below(s, n);
        } else if (empty) {
            judge_empty(s, n);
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

// Returns the number of the listed article when it is one the run takes, above the last search
// number; else 0. A source's number stands as it is given; a name must be its number written
// plainly, as the batch file names an article by its number, so an article whose name is not
// that (00012, -1, 123456~1, or 65537 with 16-bit numbers) would have another file copied in its
// place.
uint32_t new_article(const selection *s, const char *name, uint32_t given)
{
    uint32_t value = name != nullptr ? decimal_value_32(name) : given;
    uint32_t n = article_number(value);
    return n > s->last_search && n == value && (name == nullptr || is_plain_number(name, n)) ? n : 0;
}

// Whether the read-ahead may fetch the article named `name`: whether the scan will take it.
int wanted_article(void *selection_object, const char *name)
{
    return new_article(static_cast<const selection *>(selection_object), name, 0) != 0;
}

// Says once that the source holds plain numbers that 16-bit numbers cannot take.
void tell_wide(selection *s, const char *name, uint32_t given)
{
    uint32_t value = name != nullptr ? decimal_value_32(name) : given;
    if (article_number(value) == value || s->wide_told || (name != nullptr && !is_plain_number(name, value)))
        return;
    s->wide_told = 1;
    fprintf(stderr, "%s: %s holds article numbers above 65535; use /numbers=32\n", PROGRAM_NAME,
            s->source->where);
}

// Whether a row asks for the archive of the Archive-name value `value`.
int asked_archive(void *selection_object, const char *value)
{
    selection *s = static_cast<selection *>(selection_object);
    const char *archive = value_word(value, value + strlen(value), s->header);
    for (unsigned i = 0; i < archive_table.count; ++i)
        if (archive[0] != '\0' && fold_equal(archive_table.rows[i].archive, archive))
            return 1;
    return 0;
}

// The first listing's callback: a name that the run takes raises the highest number seen, whether
// or not its article has a header that a row asks for.
void select_listed(void *selection_object, const char *name, uint32_t given, const char *report_path,
                   const char *archive)
{
    selection *s = static_cast<selection *>(selection_object);
    uint32_t n = new_article(s, name, given);
    if (n == 0) {
        tell_wide(s, name, given);
        return;
    }
    if (n > s->highest_seen)
        s->highest_seen = n;
    note_listed(s, n);
    take_article(s, n, report_path, archive);
}

// The second listing's callback: takes the articles the first one missed.
void take_late(void *selection_object, const char *name, uint32_t given, const char *report_path,
               const char *archive)
{
    selection *s = static_cast<selection *>(selection_object);
    uint32_t n = new_article(s, name, given);
    if (n == 0 || n > covered(s) || is_listed(s, n))
        return;
    take_article(s, n, report_path, archive);
}

// Looks up by number the article `n` that the listing did not give.
void look_up(selection *s, uint32_t n)
{
    const char *report_path = s->source->look_up(s->source->own, n);
    if (report_path != nullptr)
        take_article(s, n, report_path, nullptr);
}

// Takes the articles numbered above the last search number and at most covered() that the
// listing did not give; returns 0, or -1 when the second listing fails.
int take_late_arrivals(selection *s)
{
    capacity(s);
    sort_listed(s->store, s->listed_count);
    const uint32_t top = covered(s);
    const uint32_t *store = s->store;
    uint32_t distinct = 0;
    for (unsigned i = 0; i < s->listed_count; ++i)
        distinct += i == 0 || store[i] != store[i - 1];
    uint32_t missed = top - s->last_search - distinct;
    if (missed == 0)
        return 0;
    if (missed > LATE_LOOKUPS) {
        const article_listing late = {take_late, nullptr, asked_archive, s};
        return s->source->list(s->source->own, s->last_search, &late);
    }
    // Most missed numbers are articles that were cancelled or have expired: one failed look-up
    // each.
    unsigned i = 0;
    for (uint32_t n = s->last_search + 1; n <= top && n != 0; ++n) {
        while (i < s->listed_count && store[i] < n)
            ++i;
        if (i == s->listed_count || store[i] != n)
            look_up(s, n);
    }
    return 0;
}

}  // namespace

scan_result scan_articles(const article_source *from, uint32_t last)
{
    selection *s = &run_selection;
    s->source = from;
    s->last_search = s->highest_seen = last;
    scan_result result = {0, 0};
    const article_listing first = {select_listed, wanted_article, asked_archive, s};
    if (from->list(from->own, last, &first) < 0 ||
        (!from->whole && take_late_arrivals(s) < 0)) {
        result.highest = s->highest_seen;
        return result;
    }
    if (s->highest_seen > s->ceiling) {
        fprintf(stderr, "%s: more new articles than one run can follow; the next run looks above %u again\n",
                PROGRAM_NAME, static_cast<unsigned>(s->ceiling));
        s->highest_seen = s->ceiling;
    }
    if (s->lowest_held != 0 && s->lowest_held - 1 < s->highest_seen)
        s->highest_seen = s->lowest_held - 1;
    result.highest = s->highest_seen;
    result.searched = 1;
    return result;
}

namespace {

// Sets the `found` of the rows from `first` on that found article `n` to `to`.
void move_found(unsigned first, uint32_t n, uint32_t to)
{
    for (unsigned j = first; j < archive_table.count; ++j)
        if (archive_table.rows[j].found == n)
            archive_table.rows[j].found = to;
}

// Whether a row before `i` has found article `n`, which is fetched and judged already.
int found_before(unsigned i, uint32_t n)
{
    for (unsigned j = 0; j < i; ++j)
        if (archive_table.rows[j].found == n)
            return 1;
    return 0;
}

// Fetches the article that row `i` found, unless a row before it found the same one. An article
// that the source says has gone is passed over by every row that found it; one whose fetched
// lines no longer give the row's archive is passed over with a message, as is one the source
// passed over, and the rows fall back to the next newest article the listing gave with that
// archive, fetched and judged in turn. Rows that found the same article ask for the same
// archive, so they move together.
void fetch_row(const article_source *from, unsigned i)
{
    const char *archive = archive_table.rows[i].archive;
    char fetched[LINESIZE];
    uint32_t n = archive_table.rows[i].found;
    while (n != 0 && !found_before(i, n)) {
        const int got = from->fetch(from->own, n, fetched);
        if (got == 1) {
            move_found(i, n, 0);
            return;
        }
        if (got == 0 && fold_equal(fetched, archive))
            return;
        if (got == 0)
            fprintf(stderr, "%s: article \"%s\" as fetched has no Archive-name %s; passed over\n", PROGRAM_NAME,
                    from->path(from->own, n), archive);
        uint32_t next = from->earlier(from->own, n, archive);
        move_found(i, n, next);
        n = next;
    }
}

}  // namespace

void fetch_found(const article_source *from)
{
    // The source is told first of every article the rows found, in the order they are fetched.
    for (unsigned i = 0; from->ahead != nullptr && i < archive_table.count; ++i) {
        const uint32_t n = archive_table.rows[i].found;
        if (n != 0 && !found_before(i, n))
            from->ahead(from->own, n);
    }
    if (from->fetch != nullptr)
        for (unsigned i = 0; i < archive_table.count; ++i)
            fetch_row(from, i);
    if (from->finish != nullptr)
        from->finish(from->own);
}

int flush_report()
{
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : -1;
}

void select_limit_room(unsigned entries)
{
    run_selection.room = entries;
}

void select_reset()
{
    uint32_t *store = run_selection.store;
    unsigned store_room = run_selection.store_room;
    run_selection = START;
    run_selection.store = store;
    run_selection.store_room = store_room;
}
