// A configuration with a news server on MS-DOS, where this program has no network: the
// configuration refuses /server there, so there is nothing to check and no folder to mark.
#include "config/server_settings.h"

const char FETCH_DIR_MARK[] = "";

void check_server_settings(const server_lines &) {}

void mark_fetch_dir(const char *) {}
