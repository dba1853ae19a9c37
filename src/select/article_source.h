// Where the selection takes its articles from: a listing of them (with their Archive-name where
// the source knows it without opening them), the opening of an article by its number, and for a
// source whose articles are not files already, the fetching of those the batch file copies. The
// selection, the report and the batch file know no more of the source than this. Every method is
// handed the source's own object (`own`) and every callback the selection's, so that neither
// keeps its run anywhere else; the sources are source/spool and source/nntp.
#ifndef ARTSIFT_SELECT_ARTICLE_SOURCE_H
#define ARTSIFT_SELECT_ARTICLE_SOURCE_H

#include "platform/text_file.h"

#include <stdint.h>

// Called for every article that a listing gives, with the selection's object. A source that
// numbers its articles gives the number `n` and a null `name`; a source of named articles gives
// the `name` as listed (the selection reads the number out of it) and `n` 0. `report_path` is the
// path that the match report names it by, and `archive` the value of its Archive-name header (""
// for an article without one), or null when the article must be opened to learn it.
typedef void (*article_listed)(void *selection, const char *name, uint32_t n, const char *report_path,
                               const char *archive);

// Returns 1 when the selection will open the article named `name`, else 0. It may be called on
// other threads while a listing runs, so it may only read what stays the same meanwhile.
typedef int (*article_wanted)(void *selection, const char *name);

// Returns 1 when a row asks for the archive that the Archive-name value `value` names, else 0.
typedef int (*archive_asked)(void *selection, const char *value);

// What a listing hands its articles to: the selection's callbacks and its object.
struct article_listing {
    article_listed listed;
    article_wanted wanted;  // may be null: the source fetches nothing ahead
    archive_asked asked;
    void *selection;
};

struct article_source {
    void *own;          // the source's object, handed to every method
    const char *where;  // the source with its kind, as messages name it: spool directory "DIR"
    int whole;          // 1 when a listing gives every article up to the highest number it gives,
                        // none arriving meanwhile, so that nothing is looked up after it

    // Calls to->listed for every article of the source, in the listing's order; the source may
    // leave out the articles numbered `above` or lower, which the selection passes over anyway.
    // With to->wanted the source may fetch the wanted articles ahead of the listing. Returns 0,
    // or -1 when the source cannot be listed whole (after the calls for what it gave), with the
    // host's reason kept (platform/host_failure.h).
    int (*list)(void *own, uint32_t above, const article_listing *to);

    // Returns the path that the report names article `n` by, in a buffer the next call
    // overwrites, when a listing would give it now; null when it would not. Null for a whole
    // source, whose listing leaves nothing to look up.
    const char *(*look_up)(void *own, uint32_t n);

    // Returns article `n` opened to read; null when it cannot be opened, with `*unreadable` 1 when
    // it is there but cannot be read and 0 when it has gone. Null for a source whose listing
    // gives every article's Archive-name; called only for an article the listing gave without.
    text_file *(*open)(void *own, uint32_t n, int *unreadable);

    // Puts in `*age` the seconds from the last change of article `n` to the clock (negative for a
    // change dated ahead of the clock); returns 0, or -1 when it has gone. Null where `open` is.
    int (*age)(void *own, uint32_t n, long *age);

    // Returns the path that messages name article `n` by, in a buffer the next call overwrites.
    const char *(*path)(void *own, uint32_t n);

    // Makes article `n` a file at path(n), for the batch file to copy, and puts in `archive`
    // (LINESIZE bytes) the first word of its Archive-name line as archive_name takes it from the
    // file ("" for none); returns 0, 1 when the source says it has gone, or 2 when the source
    // passed it over and said why (no file is left at path(n) then). Stops the run when it
    // cannot. Null for a source whose articles are files already.
    int (*fetch)(void *own, uint32_t n, char *archive);

    // Returns the highest article below `n` that the listing gave with the Archive-name
    // `archive` (in either case); 0 for none. Null where `fetch` is.
    uint32_t (*earlier)(void *own, uint32_t n, const char *archive);

    // Ends the run's use of the source, once every fetch is done; null when there is nothing to end.
    void (*finish)(void *own);

    // Tells the source that article `n` will be fetched, after those it was told of before and
    // before any fetch, so that it may ask for them all at once; null where `fetch` is, or when
    // the source fetches one at a time.
    void (*ahead)(void *own, uint32_t n);
};

#endif
