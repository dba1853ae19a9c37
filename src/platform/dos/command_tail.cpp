// Splitting the command tail. Every argument is written over the tail from its own start, so
// that it never outgrows the bytes it came from; the byte after it becomes its NUL.
#include "platform/dos/command_tail.h"

int split_tail(char *tail, size_t len, char **argv, int first, int slots)
{
    int argc = first;
    size_t i = 0;
    for (;;) {
        while (i < len && (tail[i] == ' ' || tail[i] == '\t'))
            ++i;
        if (i >= len)
            break;
        char *out = tail + i;
        char *start = out;
        int quoted = 0;
        while (i < len && (quoted || (tail[i] != ' ' && tail[i] != '\t'))) {
            if (tail[i] == '\\') {
                size_t n = 0;
                while (i < len && tail[i] == '\\') {
                    ++n;
                    ++i;
                }
                int before_quote = i < len && tail[i] == '"';
                for (size_t k = before_quote ? n / 2 : n; k > 0; --k)
                    *out++ = '\\';
                if (before_quote && n % 2 == 1)
                    *out++ = tail[i++];
                continue;
            }
            if (tail[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            *out++ = tail[i++];
        }
        // The separator or the byte after the tail ends the argument; `out` never passes `i`.
        ++i;
        *out = '\0';
        if (argc < slots - 1)
            argv[argc++] = start;
    }
    argv[argc < slots ? argc : slots - 1] = nullptr;
    return argc;
}
