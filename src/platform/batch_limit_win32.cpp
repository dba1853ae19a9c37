// The batch line limit on Windows: cmd.exe runs lines of up to 8191 characters, longer than any
// that artsift writes.
#include "platform/batch_limit.h"

unsigned batch_line_limit()
{
    return 0;
}
