// The folder that a news server's articles are fetched into, and the mark that makes it
// artsift's own: a run writes each article there as a file named by its number, replacing any
// file of that name, so it may fetch only into a folder whose numbered files are its own, never
// into a spool that a news server writes.
#ifndef ARTSIFT_CONFIG_FETCH_DIR_H
#define ARTSIFT_CONFIG_FETCH_DIR_H

// The name of the file, in the folder, that marks it as one that artsift fetches articles into.
extern const char FETCH_DIR_MARK[];

// What a folder is to a fetch.
enum {
    FETCH_DIR_OURS = 0,    // it holds the mark, or no article file, or it cannot be listed
    FETCH_DIR_FOREIGN = 1  // it holds an article file (a name that is a plain number) but no mark
};

// Returns what the folder `dir` (ending with its separator, as /dir is given) is to a fetch:
// FETCH_DIR_OURS or FETCH_DIR_FOREIGN. Reads the folder only; its article files are the names
// that its listing gives, as for a spool (see dir_search.h).
int fetch_dir_state(const char *dir);

// Writes the mark into the folder `dir` unless it is there already; to be called before the
// first article of a run is written there. Returns 0, or -1 when the mark cannot be written.
int mark_fetch_dir(const char *dir);

#endif
