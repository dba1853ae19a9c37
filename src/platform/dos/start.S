// Start-up code of a .COM program: DOS loads the image at offset 100h with CS = DS = ES = SS
// and the stack pointer at the top of the segment. The compiled code uses 32-bit registers, so
// the high halves of the stack and frame pointers are cleared first; then the zeroed data is
// cleared and the runtime's start is called (it never returns).
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    movzwl %sp, %esp
    xorl %ebp, %ebp
    movw $__bss_start, %di
    movw $_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll dos_start
    hlt
