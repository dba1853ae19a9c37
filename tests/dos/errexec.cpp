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
//
// A third line, a number of paragraphs, runs the program in a free block of that size with a
// block of this program's own just above it, as a resident program would lie: all other memory
// is taken first, so that DOS has no other block to give. Afterwards NAME.MEM says "kept" when
// that block and its header are as they were (but for what DOSBox's loader writes), else
// "overwritten".
#include "platform/dos/dos_calls.h"

#include <string.h>

extern "C" int dos_exec(const char *path, void *parameter_block);
extern "C" void dos_keep_segment();
extern "C" unsigned dos_segment();
extern "C" int dos_resize(unsigned segment, unsigned paragraphs);
extern "C" void dos_release(unsigned segment);
extern "C" void dos_fill(unsigned segment, unsigned bytes, unsigned value);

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

// The block above the program's: 32 KB, more than a program short of 64 KB could reach.
const unsigned GUARD = 0x800;
const unsigned char PATTERN = 0xA5;

// Returns the segment of a new block of `paragraphs`, or 0; `*largest` gets the largest free
// block when it fails.
unsigned allocate(unsigned paragraphs, unsigned *largest)
{
    dos_regs r = {0x4800, paragraphs, 0, 0};
    if (dos_int21(&r) == 0)
        return static_cast<unsigned>(r.ax);
    *largest = static_cast<unsigned>(r.bx & 0xFFFF);
    return 0;
}

// Leaves `paragraphs` free as the only free block, at `*below`, with the guard block just above
// it, filled with PATTERN; returns the guard's segment, or 0.
unsigned leave_free(unsigned paragraphs, unsigned *below)
{
    unsigned largest = 0, first = 0;
    for (int i = 0; i < 32; ++i) {
        allocate(0xFFFF, &largest);
        if (largest == 0)
            break;
        unsigned held = allocate(largest, &largest);
        if (first == 0)
            first = held;
        if (held == 0)
            return 0;
    }
    if (first == 0)
        return 0;
    // The first block taken was the largest: its top becomes the free block and the guard.
    unsigned first_size = dos_peek(static_cast<unsigned short>(first - 1), 3) |
                          static_cast<unsigned>(dos_peek(static_cast<unsigned short>(first - 1), 4)) << 8;
    if (first_size < paragraphs + GUARD + 3 ||
        dos_resize(first, first_size - paragraphs - GUARD - 2) < 0)
        return 0;
    *below = allocate(paragraphs, &largest);
    unsigned guard = allocate(GUARD, &largest);
    if (*below == 0 || guard == 0)
        return 0;
    dos_release(*below);
    dos_fill(guard, GUARD * 16, PATTERN);
    return guard;
}

unsigned word_at(unsigned segment, unsigned offset)
{
    return dos_peek(static_cast<unsigned short>(segment), static_cast<unsigned short>(offset)) |
           static_cast<unsigned>(dos_peek(static_cast<unsigned short>(segment), static_cast<unsigned short>(offset + 1))) << 8;
}

// Whether the guard block's header (its owner and size) and its bytes are as they were, after a
// program ran in the free block at `below`. DOSBox's loader writes the top 8 bytes of the
// program's 64 KB segment itself, whatever the block (a zero word, and the frame that it starts
// the program from), so those are not counted: 8 bytes that end a paragraph, of a segment that
// begins past the program's environment, within the first 64 paragraphs of the free block.
int guard_kept(unsigned guard, unsigned below)
{
    unsigned header = guard - 1;
    unsigned signature = dos_peek(static_cast<unsigned short>(header), 0);
    if ((signature != 'M' && signature != 'Z') || word_at(header, 1) != dos_segment() || word_at(header, 3) != GUARD)
        return 0;
    unsigned long loader = GUARD * 16ul;
    for (unsigned long i = 0; i < GUARD * 16ul; ++i) {
        if (i >= loader && i < loader + 8)
            continue;
        if (dos_peek(static_cast<unsigned short>(guard + i / 16), static_cast<unsigned short>(i % 16)) == PATTERN)
            continue;
        unsigned long end = (i / 16 + 1) * 16;
        unsigned program = guard + static_cast<unsigned>(end / 16) - 0x1000;
        if (loader != GUARD * 16ul || i < end - 8 || program <= below || program > below + 64)
            return 0;
        loader = end - 8;
    }
    return 1;
}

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

void write_file(const char *suffix, const char *text, size_t len)
{
    int h = dos_create(file_of(suffix));
    if (h >= 0) {
        dos_write(h, text, len);
        dos_close(h);
    }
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
    write_file(".ST", text + n, sizeof text - n);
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
    rest += len;
    while (*rest == '\r' || *rest == '\n')
        ++rest;
    unsigned paragraphs = 0;
    while (*rest >= '0' && *rest <= '9')
        paragraphs = paragraphs * 10 + static_cast<unsigned>(*rest++ - '0');

    dos_keep_segment();
    unsigned guard = 0, below = 0;
    if (paragraphs != 0 && (guard = leave_free(paragraphs, &below)) == 0)
        return 1;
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
    if (guard != 0) {
        if (guard_kept(guard, below))
            write_file(".MEM", "kept\r\n", 6);
        else
            write_file(".MEM", "overwritten\r\n", 13);
    }
    return 0;
}
