// The DOS program's batch file writes the last file in place, as the program does: it replaces
// nothing, and nothing is checked.
#include "config/last_kind.h"

void check_last_file_kind(unsigned, unsigned, const char *(*)(unsigned)) {}
