# The small DOS programs beside the two: the capture tool VBEDUMP and the
# release floppy's boot sector, which ship, and the capture's replayer
# VBEPLAY, which the web page runs (tools/dos/), and the helpers that only
# the emulator tests and benchmarks run (tests/dos/), all on the shared pieces of tools/dos/tool.h, built
# beside the programs into VMODE_DOS_DIR (BUILD/dos/).
set(DOS_TOOL_SOURCES tools/dos/tool.cpp ${LIB_SOURCES})
dos_program(VBEDUMP VbeDumpMain tools/dos/vbedump.cpp ${VMODE_ROOT}/vbe/adapter.cpp ${DOS_TOOL_SOURCES})
# The release floppy's boot sector (make dist), 512 bytes at 7C00h.
set(BOOTSECT_SOURCE ${VMODE_SOURCE_DIR}/tools/dos/bootsect.S)
add_custom_command(OUTPUT ${DOS_OUT}/BOOTSECT.BIN
  COMMAND ${CMAKE_ASM_COMPILER} -m16 -c ${BOOTSECT_SOURCE} -o ${CMAKE_CURRENT_BINARY_DIR}/bootsect.o
  COMMAND ld -m elf_i386 -Ttext=0x7c00 -e start --oformat binary -o ${DOS_OUT}/BOOTSECT.BIN
          ${CMAKE_CURRENT_BINARY_DIR}/bootsect.o
  DEPENDS ${BOOTSECT_SOURCE} VERBATIM)
add_custom_target(bootsect ALL DEPENDS ${DOS_OUT}/BOOTSECT.BIN)
# A capture's card replayed as the VBE BIOS (resident INT 10h 4F00h/4F01h answers), for the web page.
dos_program(VBEPLAY VbePlayMain tools/dos/vbeplay.cpp tools/dos/vbeplay.S ${DOS_TOOL_SOURCES})

dos_program(EXITCODE ExitCodeMain tests/dos/exitcode.cpp ${DOS_TOOL_SOURCES})
dos_program(SCRDUMP ScreenDumpMain tests/dos/scrdump.cpp ${DOS_TOOL_SOURCES})
dos_program(KEYS KeysMain tests/dos/keys.cpp ${DOS_TOOL_SOURCES})
dos_program(LOWMEM LowMemMain tests/dos/lowmem.cpp ${DOS_TOOL_SOURCES})
dos_program(PORTOUT PortOutMain tests/dos/portout.cpp ${DOS_TOOL_SOURCES})
# The coprocessor left in a given state for the program that runs next.
dos_program(FPUSET FpuSetMain tests/dos/fpuset.cpp ${DOS_TOOL_SOURCES})
# What a DOS answers to each file call of a program (resident INT 21h log).
dos_program(DOSLOG DosLogMain tests/dos/doslog.cpp tests/dos/doslog.S ${DOS_TOOL_SOURCES})
# The BIOS tick count around a program run, for the burst measurement (make bench).
dos_program(TICKS TicksMain tests/dos/ticks.cpp ${DOS_TOOL_SOURCES})
