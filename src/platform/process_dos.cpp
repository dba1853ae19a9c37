// Process set-up on DOS: there are no signals and no pipes between running programs, so there is
// nothing to prepare.
#include "platform/process.h"

void process_setup()
{
}
