// Test helper for DOSBox, whose shell cannot redirect handle 2:
//
//   ERREXEC NAME
//
// reads NAME.CMD, whose first line is a program's path and whose second line is its command
// tail (exactly as the shell would pass it, quotes and the leading blank included), sends
// handle 2 to NAME.ERR, runs the program, puts handle 2 back and writes the exit code the
// program ended with, in decimal and a line end, to NAME.ST. Standard output is left as it is,
// for the shell's ">" to redirect. The command tail does not pass through this program's own,
// so the program gets all of the 126 bytes DOS allows. Exits with 0, or 1 when the program could
// not be run.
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

char name[80];
char command[260];
char tail[128];
unsigned char empty_fcb[37];

// Returns NAME followed by `suffix`, in a buffer that the next call overwrites.
const char *file_of(const char *suffix)
{
    static char path[96];
    size_t n = strlen(name), s = strlen(suffix);
    memcpy(path, name, n);
    memcpy(path + n, suffix, s + 1);
    return path;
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

void write_status(unsigned code)
{
    char text[8];
    size_t n = sizeof text;
    text[--n] = '\n';
    text[--n] = '\r';
    do
        text[--n] = static_cast<char>('0' + code % 10);
    while ((code /= 10) != 0);
    int h = dos_create(file_of(".ST"));
    if (h >= 0) {
        dos_write(h, text + n, sizeof text - n);
        dos_close(h);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || strlen(argv[1]) >= sizeof name - 4)
        return 1;
    memcpy(name, argv[1], strlen(argv[1]) + 1);
    int h = dos_open(file_of(".CMD"));
    if (h < 0)
        return 1;
    long got = dos_read(h, command, sizeof command - 1);
    dos_close(h);
    if (got <= 0)
        return 1;
    command[got] = '\0';
    // The program's path, then the tail up to its line end.
    size_t path_len = strcspn(command, "\r\n");
    char *rest = command + path_len;
    if (*rest == '\r')
        ++rest;
    if (*rest == '\n')
        ++rest;
    command[path_len] = '\0';
    size_t len = strcspn(rest, "\r\n");
    if (len > 126)
        return 1;
    tail[0] = static_cast<char>(len);
    memcpy(tail + 1, rest, len);
    tail[1 + len] = '\r';

    dos_keep_segment();
    unsigned segment = dos_segment();
    unsigned short fcb = static_cast<unsigned short>(reinterpret_cast<unsigned long>(empty_fcb));
    exec_block block = {0, static_cast<unsigned short>(reinterpret_cast<unsigned long>(tail)),
                        static_cast<unsigned short>(segment), fcb, static_cast<unsigned short>(segment),
                        fcb, static_cast<unsigned short>(segment)};

    int err = dos_create(file_of(".ERR"));
    if (err < 0)
        return 1;
    int saved = dup_handle(2);
    force_handle(err, 2);
    dos_close(err);
    int result = dos_exec(command, &block);
    force_handle(saved, 2);
    dos_close(saved);
    if (result < 0)
        return 1;
    write_status(static_cast<unsigned>(result) & 0xFF);
    return 0;
}
