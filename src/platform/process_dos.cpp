// Process set-up on DOS: there are no signals and no pipes between running programs, so there is
// nothing to prepare and nothing to hold back (a Ctrl-C typed at the console is left to DOS).
#include "platform/process.h"

void process_setup()
{
}

void process_hold_signals()
{
}
