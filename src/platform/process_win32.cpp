// Process set-up on a Windows host: a write to a closed pipe already fails there.
#include "platform/process.h"

void process_setup()
{
}
