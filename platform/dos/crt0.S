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
        # Global constructors.
        movl    $__init_array_start, %ebx
1:      cmpl    $__init_array_end, %ebx
        jae     2f
        calll   *(%ebx)
        addl    $4, %ebx
        jmp     1b
2:      calll   ProgramMain
        movw    $0x4c00, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
