# Memory above 1 MiB from real mode (platform.h: BeginLinear, LinearCopy32).
# For each copy ES gets a 4 GiB limit through a moment in protected mode,
# interrupts off, so that no interrupt handler or BIOS call between two
# copies can take it away: protection on, ES loaded with the flat selector
# (its limit is what stays in the descriptor cache), protection off, ES = 0
# (base 0 and that limit), one 32-bit `rep movsd`, ES back to DS.
# Called from -m16 code with -mregparm=3 (%eax, %edx, %ecx; a 32-bit return
# address on the stack; EBX, ESI, EDI, EBP kept); ES = DS = SS.  The
# labels are the C++ names of platform.h's declarations.

        .code16
        .text

# bool BeginLinear(): AL = 1 when LinearCopy32 can be used: real mode (not
# virtual 8086 mode, where a memory manager keeps programs from protected
# mode) and the A20 line enabled; this enables it when it is off, first
# through the BIOS's A20 gate (INT 15h AX=2401h), then through port 92h
# (fast A20, the reset bit left 0).
        .globl  _Z11BeginLinearv
        .type   _Z11BeginLinearv, @function
_Z11BeginLinearv:
        smsw    %ax
        testb   $1, %al             # protection on: virtual 8086 mode
        jnz     3f
        xorl    %eax, %eax          # the table's linear address: DS * 16 + its offset
        movw    %ds, %ax
        shll    $4, %eax
        addl    $flatGdt - 8, %eax
        movl    %eax, flatGdtr + 2
        call    a20Off
        jnz     2f
        movw    $0x2401, %ax
        int     $0x15
        call    a20Off
        jnz     2f
        inb     $0x92, %al
        orb     $2, %al
        andb    $0xfe, %al
        outb    %al, $0x92
        call    a20Off
2:      setnz   %al
        retl
3:      xorb    %al, %al
        retl
        .size   _Z11BeginLinearv, .-_Z11BeginLinearv

# ZF set when the A20 line is off: FFFF:0502 then folds onto 0040:00F2
# (physical 4F2h, the second word of the BIOS data area's inter-application
# area, put back afterwards), which a word written there shows.
a20Off:
        pushw   %ds
        pushw   %es
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    $0xffff, %ax
        movw    %ax, %es
        movw    0xf2, %cx           # the word below 1 MiB, kept
        movw    %es:0x502, %ax      # the word above it, inverted ...
        notw    %ax
        movw    %ax, 0xf2           # ... written below ...
        cmpw    %es:0x502, %ax      # ... and seen above: folded
        movw    %cx, 0xf2
        popw    %es
        popw    %ds
        ret

# void LinearCopy32(uint32_t address, const void* near, uint16_t dwords):
# `dwords` dwords from DS:near to the physical address, ascending.
        .globl  _Z12LinearCopy32jPKvt
        .type   _Z12LinearCopy32jPKvt, @function
_Z12LinearCopy32jPKvt:
        pushl   %edi
        pushl   %esi
        movl    %eax, %edi
        movzwl  %dx, %esi
        movzwl  %cx, %ecx
        pushfl
        cli
        lgdtl   flatGdtr
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      movw    $8, %dx             # the flat selector
        movw    %dx, %es
        andb    $0xfe, %al
        movl    %eax, %cr0
        jmp     2f
2:      xorw    %dx, %dx
        movw    %dx, %es
        addr32 rep movsl
        pushw   %ds
        popw    %es
        popfl
        popl    %esi
        popl    %edi
        retl
        .size   _Z12LinearCopy32jPKvt, .-_Z12LinearCopy32jPKvt

        .section .rodata
# Selector 8 of the table: writable data, base 0, limit 4 GiB (FFFFFh pages
# of 4 KiB).  The table starts 8 bytes before it, with whatever lies there
# as its null descriptor, which the processor never reads.
flatGdt:
        .long   0x0000ffff, 0x008f9200

        .data
flatGdtr:
        .word   15                  # the table's limit
        .long   0                   # its base, set by BeginLinear

        .section .note.GNU-stack, "", @progbits
