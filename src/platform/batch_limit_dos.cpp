// The batch line limit on DOS: COMMAND.COM reads a batch line into a buffer of 128 bytes, its
// carriage return included, and cuts what does not fit.
#include "platform/batch_limit.h"

unsigned batch_line_limit()
{
    return 127;
}
