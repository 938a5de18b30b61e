# The resident part of VBEPLAY: an INT 10h handler that answers the VBE
# controller call (AX = 4F00h) and the mode calls (AX = 4F01h, CX = 0..1024)
# from a capture, as the captured BIOS did: the block it wrote, if any,
# copied to ES:DI, and the AX it returned.  Every other call goes on to the
# BIOS.  Each entry of vbePlayTable is four words: the AX to return, the
# block's offset and segment, its length in bytes (0: the BIOS wrote none).

        .code16
        .section .text.vbeplay, "ax"
        .globl  VbePlayHandler
VbePlayHandler:
        cmpw    $0x4f00, %ax
        je      .Lcontroller
        cmpw    $0x4f01, %ax
        jne     .Lpass
        cmpw    $1024, %cx
        ja      .Lpass
        pushw   %bx
        movw    %cx, %bx
        incw    %bx                 # entry 0 is the controller's
        jmp     .Lanswer
.Lcontroller:
        pushw   %bx
        xorw    %bx, %bx
.Lanswer:
        shlw    $3, %bx
        pushw   %cx
        pushw   %si
        pushw   %di
        pushw   %ds
        movw    %cs:vbePlayTable+6(%bx), %cx
        jcxz    .Lcopied
        lds     %cs:vbePlayTable+2(%bx), %si
        cld                         # the caller's direction flag returns with IRET
        rep movsb
.Lcopied:
        popw    %ds
        popw    %di
        popw    %si
        popw    %cx
        movw    %cs:vbePlayTable(%bx), %ax
        popw    %bx
        iret
.Lpass:
        ljmp    *%cs:vbePlayOld

        .section .note.GNU-stack, "", @progbits
