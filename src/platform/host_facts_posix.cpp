// The facts of a POSIX host that are one constant each.
#include "platform/host_facts.h"

unsigned batch_line_limit()
{
    // The shell that runs a script reads lines of any length.
    return 0;
}
