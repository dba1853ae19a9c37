// Test double of the archiver for DOSBox, where no DOS archiver is packaged: it packs nothing,
// it only appends its command tail, as a line, to C:\FAKEPACK.LOG, and exits with 0, or with 1
// when the tail begins with -fail, as a packer that cannot add to its archive does; a tail that
// begins with -failfirst fails only the call that makes the log, the first of a batch file.
#include "platform/dos/dos_calls.h"

int main(int, char **)
{
    const char *tail = reinterpret_cast<const char *>(0x81);
    unsigned char len = *reinterpret_cast<const unsigned char *>(0x80);
    const char log[] = "C:\\FAKEPACK.LOG";
    // Open to write (3D01h) and go to the end (4202h), or create the log on the first call.
    dos_regs r = {0x3D01, 0, 0, reinterpret_cast<unsigned long>(log)};
    int h, first = 0;
    if (dos_int21(&r) == 0) {
        h = static_cast<int>(r.ax);
        dos_regs seek = {0x4202, static_cast<unsigned long>(h), 0, 0};
        dos_int21(&seek);
    } else {
        h = dos_create(log);
        first = 1;
    }
    if (h < 0)
        return 1;
    dos_write(h, tail, len);
    dos_write(h, "\r\n", 2);
    dos_close(h);
    const char fail[] = " -failfirst";
    unsigned i = 0;
    while (i < sizeof fail - 1 && i < len && tail[i] == fail[i])
        ++i;
    if (i == sizeof fail - 1)
        return first;
    // " -fail" alone: every call fails.
    return i >= 6 ? 1 : 0;
}
