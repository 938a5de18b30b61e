# Start of a .COM program: DOS enters at 0100h with CS = DS = ES = SS = PSP,
# the program in the largest free block and SP at the top of the 64 KiB
# segment, whether or not the block reaches that far.
#
# Assembled three times: as it is for the programs without floating point,
# with START_FPU for those that compute in it (dos_program's FPU option),
# and with START_NO_HEAP for those that use no heap and so link no
# run-time error report (dos_program's NOHEAP option): there a short block
# ends the program with one line and exit code 8.

        .code16gcc
        .section .startup, "ax"
        .globl  _start
_start:
        cld
#ifdef START_FPU
        # The coprocessor as the program's arithmetic needs it, whatever the
        # BIOS or the last program left: FNINIT's state (control word 037Fh:
        # every exception masked, round to nearest, 64-bit precision; the
        # register stack empty, nothing pending).  A BIOS may leave the reset
        # state (control word 0040h, every exception unmasked: Bochs's does),
        # and a program may end with its own; an unmasked exception raised
        # in the palette ramps goes to the BIOS's coprocessor error handler
        # and comes back at once, without end.  The caller's control word is
        # not given back at the end: DOS gives the coprocessor to no one, and
        # FNINIT's state is the one a program that sets up nothing expects.
        #
        # No coprocessor: where the BIOS found none it sets CR0.EM, and every
        # coprocessor instruction then traps to INT 07h, whose handler
        # returns to it again; where EM is clear, the status word after
        # FNINIT reads 0 only from a coprocessor (the bare bus gives FFh).
        # Either way the program says so and ends before touching anything.
        smsw    %ax
        testb   $4, %al             # CR0.EM
        jnz     .Lno_fpu
        fninit
        pushw   $-1
        movw    %sp, %bx
        fnstsw  (%bx)
        popw    %ax
        testb   %al, %al
        jnz     .Lno_fpu
#endif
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
.Lexit:
        movw    $0x4c00, %ax
        int     $0x21
.Lshort:
#ifdef START_NO_HEAP
        movw    $.Lshort_line, %dx
        movb    $0x09, %ah          # DOS: write the text up to its '$'
        int     $0x21
        movw    $0x4c08, %ax
        int     $0x21
.Lshort_line:
        .ascii  "Not enough memory.\r\n$"
#else
        movw    $203, %ax           # the run-time error of an exhausted heap, at this place
        movw    $.Lshort, %dx
        jmp     RunErrorAt
#endif
#ifdef START_FPU
.Lno_fpu:
        movw    $.Lno_fpu_line, %dx
        movb    $0x09, %ah          # DOS: write the text up to its '$'
        int     $0x21
        jmp     .Lexit
.Lno_fpu_line:
        .ascii  "Math coprocessor required.\r\n$"
#endif

        .section .note.GNU-stack, "", @progbits
