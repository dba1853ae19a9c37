// Process set-up on a POSIX host: SIGPIPE is ignored, so that a closed reader of the match report
// makes a write fail instead of killing the run after its number was saved.
#include "platform/process.h"

#include <signal.h>

void process_setup()
{
    signal(SIGPIPE, SIG_IGN);
}
