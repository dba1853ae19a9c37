// Process set-up on a POSIX host: SIGPIPE is ignored, so that a closed reader of the match report
// makes a write fail instead of killing the run after its number was saved, and the signals
// that would end the run while it puts its files in place can be held back.
#include "platform/process.h"

#include <signal.h>

void process_setup()
{
    signal(SIGPIPE, SIG_IGN);
}

void process_hold_signals()
{
    // The signals a fault of the program itself raises stay as they are: held back, they would
    // not be held at all.
    static const int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
    sigset_t held;
    sigfillset(&held);
    for (int fault : FAULTS)
        sigdelset(&held, fault);
    sigprocmask(SIG_BLOCK, &held, nullptr);
}
