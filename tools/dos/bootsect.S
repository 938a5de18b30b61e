// The boot sector of the release floppy (make dist): a data floppy left in
// drive A: at boot says that it is no system disk and, after a key, hands
// the boot on to the next device (INT 18h; INT 19h, a new boot, where a
// BIOS returns from that).  mformat -B takes it and fills in the disk's
// parameter block (bytes 3..61), which the code jumps over.
        .code16
        .text
        .globl  start
start:  jmp     boot                    // EB 3C, then a NOP: what DOS expects
        nop
        .ascii  "MSDOS5.0"              // the OEM name that DOSes and drivers know best
        .space  0x3e - (. - start)      // the parameter block, mformat's
boot:   cli
        xor     %ax, %ax                // some BIOSes jump to 07C0:0000, others to
        mov     %ax, %ss                // 0000:7C00: only absolute data addresses
        mov     $0x7c00, %sp            // at DS = 0 and relative jumps are used
        mov     %ax, %ds
        sti
        cld
        mov     $message, %si
1:      lodsb
        test    %al, %al
        jz      2f
        mov     $0x0e, %ah              // teletype output, page 0
        mov     $0x0007, %bx
        int     $0x10
        jmp     1b
2:      xor     %ah, %ah                // wait for a key
        int     $0x16
        int     $0x18                   // the next boot device
        int     $0x19
message:
        .ascii  "\r\nThis is not a system disk: the vmode programs on it run under DOS.\r\n"
        .asciz  "Press a key to boot from the next device.\r\n"
        .org    510                     // the assembler stops here should the code outgrow the sector
        .word   0xaa55
