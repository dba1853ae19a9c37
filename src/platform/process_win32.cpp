// Process set-up on a Windows host: a write to a closed pipe already fails there, and Ctrl-C or
// Ctrl-Break at the console can be held back while the run puts its files in place.
#include "platform/process.h"

#include <windows.h>

namespace {

BOOL WINAPI hold_console_event(DWORD)
{
    return TRUE;
}

}  // namespace

void process_setup()
{
}

void process_hold_signals()
{
    SetConsoleCtrlHandler(hold_console_event, TRUE);
}
