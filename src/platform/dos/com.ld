/* A .COM program: one flat image loaded at offset 100h, code first (the start-up code at its very
   first byte), then the read-only and initialised data, then the zeroed data, which takes no
   room in the file. The string functions get their standard names here. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __bss_start = .;
    .bss : { *(.bss .bss.* COMMON) }
    . = ALIGN(2);
    _end = .;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}

memcpy = dos_memcpy;
memmove = dos_memmove;
memset = dos_memset;
memchr = dos_memchr;
memcmp = dos_memcmp;
strlen = dos_strlen;
strcmp = dos_strcmp;
strncmp = dos_strncmp;
strchr = dos_strchr;
strrchr = dos_strrchr;
strspn = dos_strspn;
strcspn = dos_strcspn;
strpbrk = dos_strpbrk;
