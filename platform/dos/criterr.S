# CriticalErrorStart (platform.h): the program's INT 24h, the handler of
# DOS's critical errors.  It asks the user through the handler the program
# was started with and records an answer that hides the error from the call.

        .code16
        .section .text.CriticalErrorStart, "ax"
        .globl  CriticalErrorStart

# Called from -m16 code with -mregparm=3: AX and DX are the caller's to lose.
# DOS puts the vector back from the PSP when the program ends.
CriticalErrorStart:
        movw    $0x2524, %ax
        movw    $criticalError, %dx
        int     $0x21
        retl

# DOS comes here, on its own stack and with DS its own, for an error it has
# retried in vain; DI's low byte is the error (0 write-protected ... 0Ah
# write fault ... 0Ch general failure).  The handler the program was started
# with, which DOS keeps in the PSP (CS = the PSP: offset 12h) and puts back
# at the end, asks the user, and its answer in AL goes back to DOS as it
# is.  Answered Ignore (0) or Fail (3), DOS goes on without the sector, and
# where it was writing out its buffers inside another call (FreeDOS: a
# close, a disk reset) that call reports no error at all: unless one is
# pending, the pending I/O error (ioError, dos.cpp) becomes DI's low byte +
# 13h, the DOS error code of the same fault (13h write-protected, 1Dh write
# fault).
# Retry (1) records nothing; after Abort (2) DOS ends the program.
criticalError:
        pushw   %di
        pushfw
        lcallw  *%cs:0x12
        popw    %di
        cmpb    $1, %al
        je      1f
        cmpw    $0, %cs:ioError
        jne     1f
        pushw   %ax
        movw    %di, %ax
        movb    $0, %ah
        addb    $0x13, %al
        movw    %ax, %cs:ioError
        popw    %ax
1:      iret

        .section .note.GNU-stack, "", @progbits
