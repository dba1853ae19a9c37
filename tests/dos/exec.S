// DOS program execution (INT 21h 4Bh) and the memory calls that need a segment register, for the
// test's helper: DOS may change every register but CS and IP during the child's run, so the
// stack and the segment registers are put back from CS, which in a .COM program equals all of
// them.
    .code16
    .text

// int dos_exec(const char *path, void *parameter_block): the child's exit code and termination
// type (4Dh) as AL and AH, or -1 when DOS could not start it.
    .globl dos_exec
dos_exec:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %edx
    movl 24(%esp), %ebx
    movw %sp, %cs:saved_sp
    pushw %ds
    popw %es
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs, %si
    movw %si, %ss
    movw %cs:saved_sp, %sp
    sti
    movw %si, %ds
    movw %si, %es
    movzwl %sp, %esp
    movl $-1, %eax
    jc 1f
    movb $0x4D, %ah
    int $0x21
    movzwl %ax, %eax
1:
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

// void dos_keep_segment(void): gives back to DOS all memory but this program's own 64 KB
// segment (4Ah), so that there is room for the child.
    .globl dos_keep_segment
dos_keep_segment:
    pushl %ebx
    movw $0x1000, %bx
    movb $0x4A, %ah
    int $0x21
    popl %ebx
    retl

// int dos_resize(unsigned segment, unsigned paragraphs): 0, or -1 when DOS could not make the
// block at `segment` that long (4Ah).
    .globl dos_resize
dos_resize:
    pushl %ebx
    movl 8(%esp), %eax
    movl 12(%esp), %ebx
    movw %ax, %es
    movb $0x4A, %ah
    int $0x21
    pushw %ds
    popw %es
    movl $0, %eax
    jnc 1f
    movl $-1, %eax
1:
    popl %ebx
    retl

// void dos_release(unsigned segment): frees the block at `segment` (49h).
    .globl dos_release
dos_release:
    movl 4(%esp), %eax
    movw %ax, %es
    movb $0x49, %ah
    int $0x21
    pushw %ds
    popw %es
    retl

// void dos_fill(unsigned segment, unsigned bytes, unsigned value): sets the first `bytes` bytes
// of `segment` to `value`.
    .globl dos_fill
dos_fill:
    pushl %edi
    movl 8(%esp), %eax
    movw %ax, %es
    movl 12(%esp), %ecx
    movl 16(%esp), %eax
    xorw %di, %di
    cld
    rep stosb
    pushw %ds
    popw %es
    popl %edi
    retl

// unsigned dos_segment(void): the program's segment.
    .globl dos_segment
dos_segment:
    xorl %eax, %eax
    movw %cs, %ax
    retl

    .bss
saved_sp:
    .word 0
