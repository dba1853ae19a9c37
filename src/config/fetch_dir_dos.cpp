// The folder of fetched articles on MS-DOS, where this program has no network: the configuration
// refuses /server there, so no folder is ever fetched into, and the DOS program carries no mark.
#include "config/fetch_dir.h"

const char FETCH_DIR_MARK[] = "";

int fetch_dir_state(const char *)
{
    return FETCH_DIR_OURS;
}

int mark_fetch_dir(const char *)
{
    return -1;
}
