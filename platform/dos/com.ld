/* A .COM program: one 64 KiB segment, loaded at offset 0100h. */
OUTPUT_FORMAT(elf32-i386)  /* turned into the flat .COM image by objcopy */
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_RESERVE = 0x1000;

SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.startup)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : { KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array)) }
  .data : { *(.data .data.*) }
  __image_end = .;  /* the end of what the .COM file holds */
  .bss (NOLOAD) : {
    *(.bss.console)   /* first, and set by the start-up before the rest is cleared */
    __bss_clear = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __bss_clear_size = __bss_end - __bss_clear;
  __free_block = ALIGN(__bss_end, 16);  /* FreeBlock: the paragraphs up to the stack */
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}

ASSERT(__free_block + 0x400 <= 0x10000 - STACK_RESERVE, "program outgrows its 64 KiB segment (code, data, bss, FreeBlock's 1 KiB and 4 KiB of stack)")
ASSERT(SIZEOF(.init_array) == 0, "a global needs a constructor at run time, which the startup code does not run: make its initializer constant")
/* The program's size budget, when its dos_program call gives one
   (--defsym=COM_BUDGET=BYTES); else the segment.  The file holds
   everything up to .bss. */
PROVIDE(COM_BUDGET = 0x10000 - 0x100);
ASSERT(__image_end - 0x100 <= COM_BUDGET, "the .COM file outgrows its size budget (dos_program's BUDGET in cmake/dos.cmake)")
