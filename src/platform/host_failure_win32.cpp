// The reason of the last failure on a Windows host: a system error code, in the words Windows
// gives it (FormatMessage), without the line end and the full stop they end with.
#include "platform/host_failure.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace {

long kept = 0;
char words[256];

}  // namespace

void host_failure_keep(long code)
{
    kept = code;
}

const char *host_failure_text()
{
    if (kept == FAILURE_NOT_A_FILE)
        return "Not a regular file";
    if (kept == 0)
        return "reason not known";
    DWORD len = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(kept), 0, words, sizeof words, nullptr);
    while (len > 0 && (words[len - 1] == '\r' || words[len - 1] == '\n' || words[len - 1] == ' ' ||
                       words[len - 1] == '.'))
        --len;
    if (len == 0)
        snprintf(words, sizeof words, "Windows error %ld", kept);
    else
        words[len] = '\0';
    return words;
}

host_failure_kind host_failure_kind_of()
{
    if (kept == ERROR_FILE_NOT_FOUND || kept == ERROR_PATH_NOT_FOUND)
        return FAILURE_MISSING;
    if (kept == ERROR_ACCESS_DENIED)
        return FAILURE_DENIED;
    return kept == ERROR_DIRECTORY ? FAILURE_NOT_DIRECTORY : FAILURE_OTHER;
}
