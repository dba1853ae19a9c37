// What the configuration decides: the settings with their built-in defaults and the table of
// wanted archives, filled line by line from the parsed switches.
#ifndef ARTSIFT_CONFIG_SETTINGS_H
#define ARTSIFT_CONFIG_SETTINGS_H

#include "common/sizes.h"

enum { MAXARCHIVES = 100 };

struct run_settings {
    char dir[PATHSIZE];     // spool directory as a path prefix, as configured
    char packer[CMDSIZE];   // archiver command at the head of each packer line
    char last[PATHSIZE];    // path of the last-search-number file
    char temp[PATHSIZE];    // prefix of the copies, in DOS path form
    char batch[PATHSIZE];   // path of the batch file
    unsigned short nolast;  // non-zero: ignore the stored last search number
    unsigned short norun;   // or-ed into the exit status
};

struct archive_entry {
    const char *file;       // archive file, in DOS path form; null when never given
    const char *archive;    // Archive-name value to match
    const char *name;       // name of the copy inside temp, in DOS path form
    unsigned short found;   // highest matching article number; 0 for none
};

struct archive_list {
    // One row more than can be filled: a file given after the last row waits there.
    archive_entry rows[MAXARCHIVES + 1];
    unsigned count;
};

extern run_settings settings;
extern archive_list archive_table;

// Applies the switches of the line just parsed to the settings and the table; returns 0, or -1
// when the line asks for more than they can hold or gives a value with a control byte (other
// than a tab) in it; then nothing of it is applied and apply_error() says why.
int apply_line();

// Returns the reason the last refused line was refused.
const char *apply_error();

// Puts back the defaults and empties the table.
void settings_reset();

#endif
