# KeyboardStart (platform.h), and ProgramEnded: where DOS goes once the
# program has ended, to put back what KeyboardStart changed outside it.
# Written out in 16-bit loads: it runs once, and the compiler's own would
# take twice the bytes.

        .code16
        .section .text.KeyboardStart, "ax"
        .globl  KeyboardStart, keyInput

# Called from -m16 code with -mregparm=3; EBX is the caller's.
KeyboardStart:
        pushl   %ebx
        # Standard input (IOCTL, device information of handle 0): a file (bit
        # 7 clear) or the NUL device (bit 2) rather than a character device;
        # keyInput 0, 1, 2: the console (or another device), a file, NUL.
        movw    $0x4400, %ax
        xorw    %bx, %bx
        int     $0x21
        jc      2f
        testb   $0x80, %dl
        jz      1f
        testb   $0x04, %dl
        jz      2f
        incb    keyInput
1:      incb    keyInput
        # DOS's break checking off, its old state kept: with it on, FreeDOS
        # (whose default it is) takes a Ctrl-C or Ctrl-Break typed at any
        # moment for a break at the program's next DOS call, and ends it.
        # With it off, DOS looks for a break only in the console functions
        # 01h-05h and 08h-0Bh, which the programs never call.
2:      movw    $0x3300, %ax
        int     $0x21
        movb    %dl, parentBreak
        movw    $0x3301, %ax
        xorw    %dx, %dx
        int     $0x21
        # A DOS that looks for a break all the same calls INT 23h: an iret
        # there makes it go on with the call.  DOS puts the vector back from
        # the PSP when the program ends.
        movw    $0x2523, %ax
        movw    $ignoreBreak, %dx
        int     $0x21
        # The terminate address in the PSP (DS = the PSP: offset 0Ah) to
        # ProgramEnded.
        movl    0x0a, %eax
        movl    %eax, parentEnd
        movw    $ProgramEnded, 0x0a
        movw    %cs, 0x0c
        popl    %ebx
        retl

# DOS comes here once the program has ended, however it ended (its own
# exit, a run-time error report, Abort answered at DOS's critical-error
# prompt, a break): DOS has given the program's memory back by now, but
# nothing has used it since, and the stack is the parent's.  Every register
# and flag is kept, and DOS goes on to the parent as it would have without
# KeyboardStart.
ProgramEnded:
        pushfw
        pushal
        pushw   %ds
        pushw   %es
        pushw   %cs
        popw    %ds
        # Break keys typed and never read (in the fade, say) would be a break
        # at the parent's next DOS call once DOS looks again: Ctrl-C (03h)
        # and Ctrl-Break's word 0000h at the head of the BIOS keyboard buffer
        # are taken, and the BIOS's Ctrl-Break flag (bit 7 of 0040:0071h,
        # which FreeDOS looks at) cleared.
1:      movb    $0x01, %ah
        int     $0x16
        jz      3f
        cmpb    $0x03, %al
        je      2f
        testw   %ax, %ax
        jnz     3f
2:      movb    $0x00, %ah
        int     $0x16
        jmp     1b
3:      pushw   $0x40
        popw    %es
        andb    $0x7f, %es:0x71
        # DOS's break checking as it was.
        movw    $0x3301, %ax
        movb    parentBreak, %dl
        int     $0x21
        # DOS has just set the terminate vector (INT 22h) from the PSP: back
        # to the parent's address.
        movl    parentEnd, %eax
        pushw   $0
        popw    %es
        movl    %eax, %es:0x22*4
        popw    %es
        popw    %ds
        popal
        popfw
        ljmpw   *%cs:parentEnd

# The program's INT 23h: DOS goes on with the call it was in.
ignoreBreak:
        iret

parentEnd:
        .long   0
parentBreak:
        .byte   0

        .section .bss.keyInput, "aw", @nobits
keyInput:
        .byte   0

        .section .note.GNU-stack, "", @progbits
