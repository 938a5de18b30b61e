# Start of a .COM program: DOS enters at 0100h with CS = DS = ES = SS = PSP,
# the program in the largest free block and SP at the top of the 64 KiB
# segment, whether or not the block reaches that far.

        .code16gcc
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        # A .COM owns all free memory: keep its own 64 KiB (code, data, .bss
        # and stack) and give the rest back so the heap can allocate from it.
        # When the block is shorter (DOS then says how long, in BX), the
        # stack moves to its top and nothing past it is touched: the
        # program ends with the report of an exhausted heap.
        movb    $0x4a, %ah
        movw    $0x1000, %bx
        int     $0x21
        sbbw    %si, %si            # FFFFh: the block is short
        jnc     1f
        shlw    $4, %bx
        movw    %bx, %sp
1:      movzwl  %sp, %esp
        # The console: where it goes, and its colours, those at the cursor
        # when the program starts.  Its state lies first in .bss, right after
        # the program's bytes, and is all set here.
        calll   PlatformStart
        incw    %si
        jz      .Lshort
        # DOS does not clear .bss for a .COM.
        movw    $__bss_clear, %di
        movw    $__bss_clear_size, %cx
        movb    $0, %al
        rep stosb
        # No global constructors to run: module state is constant-initialized
        # (the linker script refuses a program that has any).
        calll   ProgramMain
        movw    $0x4c00, %ax
        int     $0x21
.Lshort:
        movw    $203, %ax           # the run-time error of an exhausted heap, at this place
        movw    $.Lshort, %dx
        jmp     RunErrorAt

        .section .note.GNU-stack, "", @progbits
