// The facts of DOS that are one constant each: one user, one program running at a time, no
// signals, no pipes between running programs and no threads, and COMMAND.COM's short lines.
#include "platform/host_facts.h"
#include "platform/private_file.h"
#include "platform/process.h"
#include "platform/read_ahead.h"
#include "platform/run_lock.h"

unsigned batch_line_limit()
{
    // COMMAND.COM reads a batch line into a buffer of 128 bytes, its carriage return included,
    // and cuts what does not fit.
    return 127;
}

int others_may_use(const char *)
{
    return 0;
}

int run_lock(const char *)
{
    // Nobody else runs to be locked out.
    return RUN_UNLOCKED;
}

int run_lock_check(const char *)
{
    return RUN_UNLOCKED;
}

// Nothing to prepare and nothing to hold back (a Ctrl-C typed at the console is left to DOS).
void process_setup() {}
void process_hold_signals() {}

// No helpers read ahead: the scan reads every file itself.
int read_ahead_start(const char *, read_ahead_wanted) { return -1; }
void read_ahead_taken() {}
int read_ahead_let_go() { return 0; }
void read_ahead_stop() {}
