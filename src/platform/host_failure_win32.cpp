// The reason of a failure on a Windows host: a system error code, in the words Windows
// gives it (FormatMessage), without the line end and the full stop they end with.
#include "platform/host_failure_host.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace {

char words[256];

}  // namespace

const char *host_failure_words(long code)
{
    DWORD len = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(code), 0, words, sizeof words, nullptr);
    while (len > 0 && (words[len - 1] == '\r' || words[len - 1] == '\n' || words[len - 1] == ' ' ||
                       words[len - 1] == '.'))
        --len;
    if (len == 0)
        snprintf(words, sizeof words, "Windows error %ld", code);
    else
        words[len] = '\0';
    return words;
}

host_failure_kind host_failure_kind_of_code(long code)
{
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return FAILURE_MISSING;
    if (code == ERROR_ACCESS_DENIED)
        return FAILURE_DENIED;
    return code == ERROR_DIRECTORY ? FAILURE_NOT_DIRECTORY : FAILURE_OTHER;
}
