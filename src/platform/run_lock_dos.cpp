// The run lock on DOS: one program runs at a time, so there is nobody to lock out.
#include "platform/run_lock.h"

int run_lock(const char *)
{
    return RUN_UNLOCKED;
}
