# IntCall(vector, in, out): one software interrupt with the registers of a
# BiosRegs record, after the model of the Linux kernel's real-mode boot code.
# The DOS and BIOS services the programs use take and give 16-bit registers,
# so the record's low halves are loaded and stored, in plain 16-bit code;
# the upper halves in `out` keep what they held.
# Called from -m16 code with -mregparm=3: %eax = vector, %edx = in,
# %ecx = out, a 32-bit return address on the stack.  The vector is patched
# into the `int` instruction; the near jump after the patch flushes a 386's
# prefetch queue.  The programs are single-threaded, so the out pointer
# waits in a static word while the interrupt runs.

        .code16
        .text
        .globl  IntCall
        .type   IntCall, @function
IntCall:
        movb    %al, 3f+1
        jmp     1f
1:      pushl   %ebp                # the caller's registers whole: a BIOS
        pushl   %ebx                # may use the upper halves
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %cx, intcall_out
        movw    %dx, %si
        movw    36(%si), %es
        movw    0(%si), %di
        movw    8(%si), %bp
        movw    16(%si), %bx
        movw    20(%si), %dx
        movw    24(%si), %cx
        movw    28(%si), %ax
        pushw   38(%si)
        movw    4(%si), %si
        popw    %ds
3:      int     $0
        cld
        pushfw
        pushw   %ds
        pushw   %si
        movw    %ss, %si
        movw    %si, %ds
        movw    intcall_out, %si
        movw    %di, 0(%si)
        popw    4(%si)
        movw    %bp, 8(%si)
        movw    %bx, 16(%si)
        movw    %dx, 20(%si)
        movw    %cx, 24(%si)
        movw    %ax, 28(%si)
        movw    %es, 36(%si)
        popw    38(%si)
        popw    40(%si)
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .size   IntCall, .-IntCall

        .bss
        .balign 2
intcall_out:
        .space  2

        .section .note.GNU-stack, "", @progbits
