// Reading ahead on DOS: there are no threads, and the scan reads every file itself.
#include "platform/read_ahead.h"

int read_ahead_start(const char *, read_ahead_wanted) { return -1; }
void read_ahead_taken() {}
int read_ahead_let_go() { return 0; }
void read_ahead_stop() {}
