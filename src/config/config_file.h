// Reading the configuration: the configuration file line by line, then the command-line
// parameters as one last line, each parsed and applied to the settings and the archive table.
#ifndef ARTSIFT_CONFIG_CONFIG_FILE_H
#define ARTSIFT_CONFIG_CONFIG_FILE_H

#include "common/sizes.h"

// The longest spool directory that still leaves room in a scan path for a 12-character name.
enum { MAXDIR = PATHSIZE - 1 - 12 };

// Reads the configuration file `path` and then the `parameter_count` parameters as one line.
// Stops the run with status 1 when the file cannot be opened, a line cannot be honoured as
// written, the spool directory is not a directory's name (too long for a scan path, with a
// wildcard, or not ending in a separator), two of the files of the run (the configuration,
// batch, last, new, lock, auth and CA files, but for two that are only read) are one file, the
// batch or last file is an article of the spool, a news server is named without its group or a
// group without its server, or the settings of a news server are refused (check_server_settings:
// its files, its password, its folder), before any other file is touched.
void read_configuration(const char *path, int parameter_count, char **parameters);

// Returns how messages name the line that added row `row` (from 0) of the archive table, as
// "\"PATH\" line N" or "command line", once the configuration is read; the text lasts until the
// next call.
const char *row_origin(unsigned row);

// The number of warnings that read_configuration told of what the lines hold that the run passes
// over (an unknown switch, text outside any switch, a "/" outside quotes); 0 for none.
extern unsigned short configuration_warnings;

// Forgets which lines set the settings and where the configuration was read from, for tests.
void config_file_reset();

#endif
