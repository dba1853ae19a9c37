// The checks of a dry run and of /check in the DOS program: none, as its one segment has no room
// for them, and DOS tells too little of a file without writing it (not even a missing folder)
// for them to be worth it. A dry run there gives the report and the status of the scan, and
// /check the checks of the configuration's lines and of the files it names twice.
#include "run/dry_checks.h"

void dry_check_lock() {}
void dry_check_batch() {}
int dry_check_last(int, unsigned)
{
    return 1;
}
int dry_check_source()
{
    return 1;
}
