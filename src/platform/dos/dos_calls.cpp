// The INT 21h calls. The code runs in real mode with 32-bit registers; DOS reads and writes only
// their low halves, and a set carry flag says that a call failed.
#include "platform/dos/dos_calls.h"

int dos_int21(dos_regs *r)
{
    unsigned char failed;
    asm volatile("int $0x21"
                 : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "=@ccc"(failed)
                 :
                 : "memory");
    r->ax &= 0xFFFF;
    return failed ? -1 : 0;
}

namespace {

unsigned long address(const void *p)
{
    return reinterpret_cast<unsigned long>(p);
}

// Returns AX, or the error code DOS left in AX negated.
int path_call(unsigned long ax, const char *path, unsigned long cx)
{
    dos_regs r = {ax, 0, cx, address(path)};
    int failed = dos_int21(&r) < 0;
    return failed ? -static_cast<int>(r.ax) : static_cast<int>(r.ax);
}

long transfer(unsigned long ax, int handle, const void *buf, size_t size)
{
    // One call moves at most 65535 bytes; the text files ask for less.
    dos_regs r = {ax, static_cast<unsigned long>(handle), size > 0xFFFF ? 0xFFFFul : size, address(buf)};
    return dos_int21(&r) < 0 ? -1 : static_cast<long>(r.ax);
}

}  // namespace

int dos_open(const char *path)
{
    return path_call(0x3D00, path, 0);
}

int dos_create(const char *path)
{
    return path_call(0x3C00, path, 0);
}

long dos_read(int handle, void *buf, size_t size)
{
    return transfer(0x3F00, handle, buf, size);
}

long dos_write(int handle, const void *buf, size_t size)
{
    return transfer(0x4000, handle, buf, size);
}

int dos_close(int handle)
{
    dos_regs r = {0x3E00, static_cast<unsigned long>(handle), 0, 0};
    return dos_int21(&r);
}

int dos_attributes(const char *path)
{
    dos_regs r = {0x4300, 0, 0, address(path)};
    return dos_int21(&r) < 0 ? -static_cast<int>(r.ax) : static_cast<int>(r.cx & 0xFF);
}

int dos_delete(const char *path)
{
    return path_call(0x4100, path, 0) < 0 ? -1 : 0;
}

void dos_set_dta(void *dta)
{
    dos_regs r = {0x1A00, 0, 0, address(dta)};
    dos_int21(&r);
}

int dos_find_first(const char *pattern, unsigned attributes)
{
    int result = path_call(0x4E00, pattern, attributes);
    return result < 0 ? result : 0;
}

int dos_find_next()
{
    dos_regs r = {0x4F00, 0, 0, 0};
    return dos_int21(&r);
}

void dos_exit(unsigned char code)
{
    asm volatile("int $0x21" : : "a"(0x4C00u | code));
    __builtin_unreachable();
}

unsigned char dos_peek(unsigned short segment, unsigned short offset)
{
    unsigned char c;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(c) : "r"(segment), "r"(static_cast<unsigned long>(offset)));
    return c;
}
