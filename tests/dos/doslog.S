# The resident part of DOSLOG: an INT 21h handler that notes every file call
# (AH = 36h, 3Ch..43h, 56h, 5Ah) with the registers it got and those DOS
# gave back, then returns DOS's flags to the caller.  Each entry is eight
# words: AX, BX, CX in; AX, BX, CX, DX, FLAGS out.

        .code16
        .section .text.doslog, "ax"
        .globl  DosLogHandler
DosLogHandler:
        cmpb    $0x36, %ah
        je      .Llog
        cmpb    $0x3c, %ah
        jb      .Lpass
        cmpb    $0x43, %ah
        jbe     .Llog
        cmpb    $0x56, %ah
        je      .Llog
        cmpb    $0x5a, %ah
        je      .Llog
.Lpass:
        ljmp    *%cs:dosLogOld
.Llog:
        pushw   %si
        movw    %cs:dosLogNext, %si
        cmpw    $dosLogEnd, %si
        jae     .Lfull
        movw    %ax, %cs:0(%si)
        movw    %bx, %cs:2(%si)
        movw    %cx, %cs:4(%si)
        popw    %si
        pushf
        lcall   *%cs:dosLogOld
        pushf                       # DOS's flags, for the caller
        pushw   %si
        pushf                       # and for the log
        movw    %cs:dosLogNext, %si
        movw    %ax, %cs:6(%si)
        movw    %bx, %cs:8(%si)
        movw    %cx, %cs:10(%si)
        movw    %dx, %cs:12(%si)
        popw    %cs:14(%si)
        addw    $16, %cs:dosLogNext
        popw    %si
        popf
        lret    $2
.Lfull:
        popw    %si
        jmp     .Lpass

        .section .data.doslog, "aw"
        .globl  dosLogOld, dosLogNext, dosLogSignature, dosLogStart
        .balign 4
dosLogOld:
        .long   0
dosLogSignature:
        .ascii  "DOSLOG21"
dosLogNext:
        .word   dosLogStart
        .section .bss.doslog, "aw", @nobits
        .balign 16
dosLogStart:
        .skip   16 * 512
dosLogEnd:

        .section .note.GNU-stack, "", @progbits
