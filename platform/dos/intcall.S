# IntCall(vector, in, out): one software interrupt with the registers of a
# BiosRegs record, after the model of the Linux kernel's real-mode boot code.
# Called with -mregparm=3: %eax = vector, %edx = in, %ecx = out.
# The vector is patched into the `int` instruction; the near jump after the
# patch flushes a 386's prefetch queue.  The programs are single-threaded,
# so the out pointer waits in a static word while the interrupt runs.

        .code16gcc
        .text
        .globl  IntCall
        .type   IntCall, @function
IntCall:
        movb    %al, 3f+1
        jmp     1f
1:      pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    %ecx, intcall_out
        movl    %edx, %esi
        movw    32(%esi), %gs
        movw    34(%esi), %fs
        movw    36(%esi), %es
        pushw   38(%esi)
        movl    0(%esi), %edi
        movl    8(%esi), %ebp
        movl    16(%esi), %ebx
        movl    20(%esi), %edx
        movl    24(%esi), %ecx
        movl    28(%esi), %eax
        movl    4(%esi), %esi
        popw    %ds
3:      int     $0
        cld
        pushfl
        pushw   %ds
        pushl   %esi
        movw    %ss, %si
        movw    %si, %ds
        movl    intcall_out, %esi
        movl    %edi, 0(%esi)
        popl    4(%esi)
        movl    %ebp, 8(%esi)
        movl    %ebx, 16(%esi)
        movl    %edx, 20(%esi)
        movl    %ecx, 24(%esi)
        movl    %eax, 28(%esi)
        movw    %gs, 32(%esi)
        movw    %fs, 34(%esi)
        movw    %es, 36(%esi)
        popw    38(%esi)
        popl    40(%esi)
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .size   IntCall, .-IntCall

        .bss
        .balign 4
intcall_out:
        .space  4

        .section .note.GNU-stack, "", @progbits
