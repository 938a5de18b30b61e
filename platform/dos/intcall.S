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

# VideoCall(ax, bx, cx, dx, block) (platform.h): INT 10h with AX, BX, CX
# and DX zero-extended, ES:DI = block:0000 (block 0: ES = DS), ESI, EDI
# and EBP 0, as IntCall does it with a record from InitRegs; the caller's
# EBX, ESI, EDI, EBP and segment registers kept (a BIOS may lose BP or DS,
# or use FS and GS).  %eax, %edx, %ecx = ax, bx, cx; dx and block on the
# stack above the 32-bit return address.  Its own section: a program that
# only calls this links no IntCall.

        .section .text.VideoCall, "ax"
        .globl  _Z9VideoCallttttt
        .type   _Z9VideoCallttttt, @function
_Z9VideoCallttttt:
        pushl   %ebp
        pushl   %edi
        pushl   %esi
        pushl   %ebx
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movw    %sp, %bp
        movzwl  %ax, %eax
        movzwl  %dx, %ebx
        movzwl  %cx, %ecx
        movzwl  28(%bp), %edx       # past 8 + 16 bytes pushed and the return address
        movw    32(%bp), %si
        testw   %si, %si
        jz      1f
        movw    %si, %es
1:      xorl    %esi, %esi
        xorl    %edi, %edi
        xorl    %ebp, %ebp
        int     $0x10
        cld
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popl    %ebx
        popl    %esi
        popl    %edi
        popl    %ebp
        retl
        .size   _Z9VideoCallttttt, .-_Z9VideoCallttttt

        .section .note.GNU-stack, "", @progbits
