// The checks of a dry run in the DOS program: none, as its one segment has no room for them, and
// DOS tells too little of a file without writing it (not even a missing folder) for them to be
// worth it. A dry run there gives the report and the status of the scan, and a check only the
// checks of the configuration's lines and of the whole of it (the files named twice among them),
// with no line for a good configuration.
#include "run/dry_checks.h"
#include "config/config_file.h"

#include <stdlib.h>

void dry_check_lock() {}
void dry_check_batch() {}
void dry_check_last(int, unsigned) {}

void end_check()
{
    exit(configuration_warnings != 0);
}
