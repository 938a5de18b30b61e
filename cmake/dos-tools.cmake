# The DOS helper programs of the DOSBox and QEMU tests and the VBE capture tool
# (tools/dos/), built beside the programs into VMODE_DOS_DIR (BUILD/dos/).
set(DOS_TOOL_SOURCES tools/dos/tool.cpp ${LIB_SOURCES})
dos_program(EXITCODE ExitCodeMain tools/dos/exitcode.cpp ${DOS_TOOL_SOURCES})
dos_program(SCRDUMP ScreenDumpMain tools/dos/scrdump.cpp ${DOS_TOOL_SOURCES})
dos_program(KEYS KeysMain tools/dos/keys.cpp ${DOS_TOOL_SOURCES})
dos_program(LOWMEM LowMemMain tools/dos/lowmem.cpp ${DOS_TOOL_SOURCES})
dos_program(PORTOUT PortOutMain tools/dos/portout.cpp ${DOS_TOOL_SOURCES})
# The coprocessor left in a given state for the program that runs next.
dos_program(FPUSET FpuSetMain tools/dos/fpuset.cpp ${DOS_TOOL_SOURCES})
# What a DOS answers to each file call of a program (resident INT 21h log).
dos_program(DOSLOG DosLogMain tools/dos/doslog.cpp tools/dos/doslog.S ${DOS_TOOL_SOURCES})
dos_program(VBEDUMP VbeDumpMain tools/dos/vbedump.cpp ${VMODE_ROOT}/vbe/adapter.cpp ${DOS_TOOL_SOURCES})

# The BIOS tick count around a program run, for the burst measurement (make bench).
dos_program(TICKS TicksMain bench/ticks.cpp ${DOS_TOOL_SOURCES})
