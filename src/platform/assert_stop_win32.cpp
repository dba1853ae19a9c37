// The assertion stop on a Windows host: the diagnostic goes straight to the standard error handle
// and the process is terminated, so that no C runtime clean-up writes out buffered standard
// output (ExitProcess would let the runtime's DLL close its streams, and flush them).
#include "platform/assert_stop.h"

#include <windows.h>

#include <stdio.h>

namespace {

void put(HANDLE out, const char *text, size_t len)
{
    while (len > 0) {
        DWORD done = 0;
        if (!WriteFile(out, text, static_cast<DWORD>(len), &done, nullptr) || done == 0)
            return;
        text += done;
        len -= done;
    }
}

}  // namespace

void assert_stop(const char *condition, const char *file, int line)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    char text[512];
    int len = snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
    if (len > 0)
        put(err, text, static_cast<size_t>(len) < sizeof text ? static_cast<size_t>(len) : sizeof text - 1);
    static const char ABNORMAL[] = "\r\nabnormal program termination\r\n";
    put(err, ABNORMAL, sizeof ABNORMAL - 1);
    TerminateProcess(GetCurrentProcess(), 3);
    ExitProcess(3);
}
