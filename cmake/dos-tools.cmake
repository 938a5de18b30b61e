# The DOS helper programs of the DOSBox and QEMU tests and the VBE capture tool
# (tools/dos/), built beside the programs into build/dos/.
set(DOS_TOOL_SOURCES tools/dos/tool.cpp ${LIB_SOURCES})
dos_program(EXITCODE _Z12ExitCodeMainv tools/dos/exitcode.cpp ${DOS_TOOL_SOURCES})
dos_program(SCRDUMP _Z14ScreenDumpMainv tools/dos/scrdump.cpp ${DOS_TOOL_SOURCES})
dos_program(KEYS _Z8KeysMainv tools/dos/keys.cpp ${DOS_TOOL_SOURCES})
dos_program(LOWMEM _Z10LowMemMainv tools/dos/lowmem.cpp ${DOS_TOOL_SOURCES})
dos_program(PORTOUT _Z11PortOutMainv tools/dos/portout.cpp ${DOS_TOOL_SOURCES})
dos_program(VBEDUMP _Z11VbeDumpMainv tools/dos/vbedump.cpp ${DOS_TOOL_SOURCES})

# The BIOS tick count around a program run, for the burst measurement (make bench).
dos_program(TICKS _Z9TicksMainv bench/ticks.cpp ${DOS_TOOL_SOURCES})
