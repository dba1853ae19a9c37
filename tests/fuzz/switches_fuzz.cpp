// Fuzz target: the switch-line parser. Any bytes form a line (the parser stops at the first NUL,
// as it does on a line read from a file); after the parse the table must point into the line
// and only at NUL-terminated text inside it, the line may only have been lowered or cut with
// NUL bytes, and switch_index / switch_value must agree with the table.
#include "support.h"

#include "config/switches.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

const char *const KEYS[] = {"dir", "last", "packer", "batch", "temp", "nolast", "norun",
                            "file", "archive", "name", "", "x", "'dir'"};

bool inside(const char *p, const char *begin, const char *end)
{
    return p >= begin && p < end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The line in a heap block of its exact size, so that a read or write past its terminator
    // is caught.
    char *line = static_cast<char *>(malloc(size + 1));
    memcpy(line, data, size);
    line[size] = '\0';
    std::vector<char> before(line, line + size + 1);
    size_t length = strlen(line);
    const char *end = line + size + 1;

    int n = parse_switches(line);
    check(n == switches.count, "the result is not the count");
    check(n >= 0 && n <= MAXSWITCHES - 1, "count out of range");
    check(switches.names[n] == nullptr, "no end marker");
    check(!switches.overflow || n == MAXSWITCHES - 1, "overflow with room left");

    for (size_t i = 0; i <= size; ++i) {
        char was = before[i], now = line[i];
        bool kept = now == was || now == '\0' || (was >= 'A' && was <= 'Z' && now == was + 0x20);
        check(kept, "the parser wrote something other than a NUL or a lowered letter");
        check(i < length || now == was, "the parser wrote past the end of the line");
    }

    for (int i = 0; i < n; ++i) {
        const char *name = switches.names[i];
        const char *value = switches.values[i];
        check(name != nullptr || i == 0, "an unnamed entry after the first");
        if (name != nullptr) {
            check(inside(name, line + 1, end), "name outside the line");
            check(name[-1] == '/', "a name that does not follow a slash");
            check(memchr(name, '\0', static_cast<size_t>(end - name)) != nullptr, "name not terminated");
            int found = switch_index(name);
            check(found >= 0 && found <= i && strcmp(switches.names[found], name) == 0,
                  "switch_index misses a recorded name");
        }
        if (value != nullptr) {
            check(inside(value, line, end), "value outside the line");
            check(memchr(value, '\0', static_cast<size_t>(end - value)) != nullptr, "value not terminated");
        }
    }
    check(switch_index(nullptr) == (n > 0 && switches.names[0] == nullptr ? 0 : -1), "unnamed entry lookup");

    static const char FALLBACK[] = "fallback";
    for (const char *key : KEYS) {
        int i = switch_index(key);
        check(i >= -1 && i < n, "switch_index out of range");
        const char *value = switch_value(key, FALLBACK);
        const char *expected = i >= 0 && switches.values[i] != nullptr ? switches.values[i] : FALLBACK;
        check(value == expected, "switch_value disagrees with switch_index");
        for (int j = 0; j < i; ++j)
            check(switches.names[j] == nullptr || strcmp(switches.names[j], key) != 0, "not the first match");
        if (i < 0)
            for (int j = 0; j < n; ++j)
                check(switches.names[j] == nullptr || strcmp(switches.names[j], key) != 0, "a match missed");
    }
    free(line);
    reset_run_state();
    return 0;
}
