# Start of a .COM program: DOS enters at 0100h with CS = DS = ES = SS = PSP
# and SP at the top of the 64 KiB segment.

        .code16gcc
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movzwl  %sp, %esp
        # DOS does not clear .bss for a .COM.
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorl    %eax, %eax
        rep stosb
        # A .COM owns all free memory: keep its own 64 KiB (code, data and
        # stack) and give the rest back so the heap can allocate from it.
        movb    $0x4a, %ah
        movw    $0x1000, %bx
        int     $0x21
        # The console's colours are those at the cursor when the program starts.
        calll   PlatformStart
        # No global constructors to run: module state is constant-initialized
        # (the linker script refuses a program that has any).
        calll   ProgramMain
        movw    $0x4c00, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
