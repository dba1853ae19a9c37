// Test helper for DOSBox, whose shell cannot redirect handle 2:
//
//   ERREXEC ERRFILE STATUSFILE PROGRAM [TAIL...]
//
// sends handle 2 to ERRFILE, runs PROGRAM with the rest of the command line as its command tail
// (exactly as typed, quotes and all), puts handle 2 back and writes the exit code PROGRAM ended
// with, in decimal and a line end, to STATUSFILE. Standard output is left as it is, for the
// shell's ">" to redirect. Exits with 0, or 1 when PROGRAM could not be run.
#include "platform/dos/dos_calls.h"

#include <string.h>

extern "C" int dos_exec(const char *path, void *parameter_block);
extern "C" void dos_keep_segment();
extern "C" unsigned dos_segment();

namespace {

struct __attribute__((packed)) exec_block {
    unsigned short environment;  // 0: a copy of this program's
    unsigned short tail_offset, tail_segment;
    unsigned short fcb1_offset, fcb1_segment;
    unsigned short fcb2_offset, fcb2_segment;
};

char words[3][80];
char tail[128];
unsigned char empty_fcb[37];

// Copies the next word of the command tail from `*p` into `word`; returns 0, or -1 when none.
int next_word(const char **p, const char *end, char *word, size_t size)
{
    while (*p < end && **p == ' ')
        ++*p;
    size_t n = 0;
    while (*p < end && **p != ' ' && **p != '\t') {
        if (n + 1 < size)
            word[n++] = **p;
        ++*p;
    }
    word[n] = '\0';
    return n > 0 ? 0 : -1;
}

int dup_handle(int handle)
{
    dos_regs r = {0x4500, static_cast<unsigned long>(handle), 0, 0};
    return dos_int21(&r) < 0 ? -1 : static_cast<int>(r.ax);
}

void force_handle(int from, int to)
{
    dos_regs r = {0x4600, static_cast<unsigned long>(from), static_cast<unsigned long>(to), 0};
    dos_int21(&r);
}

void write_status(const char *path, unsigned code)
{
    char text[8];
    size_t n = sizeof text;
    text[--n] = '\n';
    text[--n] = '\r';
    do
        text[--n] = static_cast<char>('0' + code % 10);
    while ((code /= 10) != 0);
    int h = dos_create(path);
    if (h >= 0) {
        dos_write(h, text + n, sizeof text - n);
        dos_close(h);
    }
}

}  // namespace

int main(int, char **)
{
    const char *p = reinterpret_cast<const char *>(0x81);
    const char *end = p + *reinterpret_cast<const unsigned char *>(0x80);
    for (char *word : words)
        if (next_word(&p, end, word, sizeof words[0]) < 0)
            return 1;
    // What is left, from the blank before it, is the child's command tail.
    size_t len = static_cast<size_t>(end - p);
    if (len > 126)
        len = 126;
    tail[0] = static_cast<char>(len);
    memcpy(tail + 1, p, len);
    tail[1 + len] = '\r';

    dos_keep_segment();
    unsigned segment = dos_segment();
    exec_block block = {0,
                        static_cast<unsigned short>(reinterpret_cast<unsigned long>(tail)), static_cast<unsigned short>(segment),
                        static_cast<unsigned short>(reinterpret_cast<unsigned long>(empty_fcb)), static_cast<unsigned short>(segment),
                        static_cast<unsigned short>(reinterpret_cast<unsigned long>(empty_fcb)), static_cast<unsigned short>(segment)};

    int err = dos_create(words[0]);
    if (err < 0)
        return 1;
    int saved = dup_handle(2);
    force_handle(err, 2);
    dos_close(err);
    int result = dos_exec(words[2], &block);
    force_handle(saved, 2);
    dos_close(saved);
    if (result < 0)
        return 1;
    write_status(words[1], static_cast<unsigned>(result) & 0xFF);
    return 0;
}
