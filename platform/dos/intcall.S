# IntCall(vector, in, out): one software interrupt with the registers of a
# BiosRegs record, after the model of the Linux kernel's real-mode boot code:
# the record goes onto the stack and is popped into the registers, and after
# the interrupt the registers are pushed and copied out.  The 32-bit general
# registers, ES and DS are loaded and stored, and EFLAGS stored.  FS and GS
# are not loaded: the caller's are saved around the interrupt and restored
# after it (the hot loops keep their segments there, and a BIOS may use
# them), their fields in `out` receiving them as the interrupt left them.
# Called from -m16 code with -mregparm=3: %eax = vector, %edx = in,
# %ecx = out, a 32-bit return address on the stack; ES = DS = SS.  The
# vector is patched into the `int` instruction; the near jump after the
# patch flushes a 386's prefetch queue.

        .code16
        .text
        .globl  IntCall
        .type   IntCall, @function
IntCall:
        movb    %al, 3f+1
        jmp     1f
1:      pushal                      # the caller's registers whole: a BIOS
        pushw   %ds                 # may use the upper halves
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushw   %cx                 # out
        subw    $40, %sp            # edi .. eax, gs, fs, es, ds of `in`
        movw    %dx, %si
        movw    %sp, %di
        movw    $10, %cx
        rep movsl
        popal
        addw    $4, %sp             # not gs and fs
        popw    %es
        popw    %ds
3:      int     $0
        cld
        pushfl                      # the record, from its end down
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushal
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %sp, %si
        movw    44(%si), %di        # out
        movw    $11, %cx
        rep movsl
        addw    $46, %sp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        retl
        .size   IntCall, .-IntCall

        .section .note.GNU-stack, "", @progbits
