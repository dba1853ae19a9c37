// What the configuration decides: the settings with their built-in defaults and the table of
// wanted archives, filled line by line from the parsed switches, and the keys those lines may use.
#ifndef ARTSIFT_CONFIG_SETTINGS_H
#define ARTSIFT_CONFIG_SETTINGS_H

#include "common/sizes.h"

#include <stdint.h>

enum { MAXARCHIVES = 100 };

// The longest wait for the news server that /timeout may set, in seconds: an hour.
enum { MAXTIMEOUT = 3600 };

// The largest article a fetch from the news server writes, in kilobytes, unless /maxarticle says
// otherwise (up to MAXARTICLE_LIMIT): a megabyte, far above any periodic posting.
enum { MAXARTICLE_DEFAULT = 1024, MAXARTICLE_LIMIT = 65535 };

// What the batch file is: a DOS batch file, or a POSIX shell script.
enum { SCRIPT_BAT = 0, SCRIPT_SH = 1 };

// Whether TLS is put on the connection to the news server: not, after STARTTLS, or from its start.
enum { TLS_NONE = 0, TLS_STARTTLS = 1, TLS_IMPLICIT = 2 };

// Who saves the last search number: the run itself, or the batch file once every row is done.
enum { COMMIT_RUN = 0, COMMIT_BATCH = 1 };

struct run_settings {
    char dir[PATHSIZE];     // spool directory as a path prefix, as configured
    char packer[CMDSIZE];   // archiver command at the head of each packer line
    char last[PATHSIZE];    // path of the last-search-number file
    char temp[PATHSIZE];    // prefix of the copies, in DOS path form
    char batch[PATHSIZE];   // path of the batch file
    unsigned short nolast;  // non-zero: ignore the stored last search number
    unsigned short norun;   // or-ed into the exit status
    unsigned char script;   // SCRIPT_BAT or SCRIPT_SH
    unsigned char numbers;  // bits of an article number: 16 or 32
    char temp_host[PATHSIZE];  // prefix of the copies as configured, for a shell script
    unsigned char commit;   // COMMIT_RUN or COMMIT_BATCH
    unsigned short dryrun;  // non-zero: report only, taking no lock and writing no file
    char server[SERVERSIZE];  // news server as HOST[:PORT] to read the group from; "" for the spool
    char group[GROUPSIZE];  // newsgroup read from the server
    char auth[PATHSIZE];    // file of the user name and password for the server; "" for none
    char cafile[PATHSIZE];  // CA certificates (PEM) the server's must chain to; "" for the system's
    unsigned char tls;      // TLS_NONE, TLS_STARTTLS or TLS_IMPLICIT
    unsigned short timeout; // seconds that any wait for the server may last
    unsigned char plainauth;  // non-zero: /auth may send the password without TLS, in the clear
    unsigned short maxarticle;  // kilobytes: a fetched article larger than this is passed over
    unsigned short check;   // non-zero: check the configuration whole, and no run
};

struct archive_entry {
    const char *file;       // archive file, in DOS path form; null when never given
    const char *archive;    // Archive-name value to match
    const char *name;       // name of the copy inside temp, in DOS path form
    uint32_t found;         // highest matching article number; 0 for none
    const char *file_host;  // the archive file as configured; null when never given
    const char *name_host;  // the name of the copy as configured
};

struct archive_list {
    // One row more than can be filled: a file given after the last row waits there.
    archive_entry rows[MAXARCHIVES + 1];
    unsigned count;
};

extern run_settings settings;
extern archive_list archive_table;

// Applies the switches of the line just parsed to the settings and the table; returns 0, or -1
// when the line asks for more than they can hold, gives a value with a control byte (other than
// a tab) in it, gives /script, /numbers, /commit, /tls or /plainauth a word they do not know,
// gives /server a value that is not HOST[:PORT] or on a host without a network, gives /tls where
// the program has no TLS, gives /timeout anything but a plain number from 1 to MAXTIMEOUT, or
// /maxarticle anything but one from 1 to MAXARTICLE_LIMIT;
// then nothing of it is applied and apply_error() says why.
int apply_line();

// Returns the reason the last refused line was refused.
const char *apply_error();

// Returns 1 when `key` names a switch that the configuration has a meaning for, else 0.
int is_known_key(const char *key);

// Returns the known switch nearest to the unknown `name` when one is near enough to be the one
// meant: one edit away (a letter added, dropped or changed, or two neighbours swapped), or two
// for a name of more than four letters; of two as near, the one checked first. Else null (also
// for an empty name).
const char *nearest_key(const char *name);

// Returns the lines of the help text that show every switch of the configuration.
const char *keys_help();

// Returns a string of a row as the batch file writes it: `value`, or "(null)" for one never set.
inline const char *row_text(const char *value)
{
    return value != nullptr ? value : "(null)";
}

// Returns `n` reduced to the article numbers of the run: modulo 65536, or as it is with
// /numbers=32.
inline uint32_t article_number(uint32_t n)
{
    return settings.numbers == 32 ? n : (n & 0xFFFFu);
}

// Puts back the defaults and empties the table.
void settings_reset();

#endif
