// Start-up code of a .COM program: DOS loads the image at offset 100h with CS = DS = ES = SS
// and the stack pointer at the top of the segment. The program's zeroed data, heap and stack
// take the whole 64 KB segment, so the block of memory DOS gave it is checked first: when it is
// shorter, the program says so and ends before it writes a byte past the block. Else the high
// halves of the stack and frame pointers are cleared (the compiled code uses 32-bit registers),
// the zeroed data is cleared and the runtime's start is called (it never returns).
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    // No interrupt may push onto a stack that lies past a short block before it is moved.
    cli
    // The word at 2 of the program segment prefix is the segment just past the block.
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $0x1000, %ax
    jb short_block
    sti
    movzwl %sp, %esp
    xorl %ebp, %ebp
    movw $__bss_start, %di
    movw $_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll dos_start
    hlt

// The stack goes into the command tail of the prefix, which lies in the block whatever its size,
// for the two calls: the message to handle 2, then the end with the abnormal-end status.
short_block:
    movw $0x100, %sp
    sti
    movw $0x4000, %ax
    movw $2, %bx
    movw $short_message_end - short_message, %cx
    movw $short_message, %dx
    int $0x21
    movw $0x4C03, %ax
    int $0x21

    .section .rodata.start, "a"
short_message:
    .ascii "artsift: not enough memory: the program needs a block of 64 KB\r\n"
short_message_end:
