// The batch line limit on a POSIX host: the shell that runs a script reads lines of any length.
#include "platform/batch_limit.h"

unsigned batch_line_limit()
{
    return 0;
}
