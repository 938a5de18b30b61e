# DOS target: freestanding 16-bit real-mode code from the stock g++, linked by
# GNU ld into .COM files with the program's own startup and linker script.

set(DOS_FLAGS
  -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pie
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-use-cxa-atexit
  -mregparm=3 -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
  -fno-math-errno -funsafe-math-optimizations -fno-stack-protector -fomit-frame-pointer
  -Wall -Wextra -Wshadow)

set(DOS_LINKER_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos/com.ld)
# GNU ld links an ELF image at 0100h (section garbage collection needs ELF
# output); objcopy then writes its bytes as the flat .COM file.
set(CMAKE_CXX_LINK_EXECUTABLE
    "ld -m elf_i386 -T ${DOS_LINKER_SCRIPT} --gc-sections --no-warn-rwx-segments <LINK_FLAGS> <OBJECTS> -o <TARGET>")

add_library(dosplatform OBJECT
  platform/dos/intcall.S platform/dos/keyboard.S platform/dos/criterr.S platform/dos/linear.S platform/dos/dos.cpp platform/dos/libc.cpp)
# The start-up; the one of the programs that compute in floating point,
# which first puts the coprocessor into a known state (or ends when there is
# none); and the one of the programs without a heap, which need no run-time
# error report.
add_library(dosstart OBJECT platform/dos/crt0.S)
add_library(dosstart_fpu OBJECT platform/dos/crt0.S)
target_compile_definitions(dosstart_fpu PRIVATE START_FPU)
add_library(dosstart_noheap OBJECT platform/dos/crt0.S)
target_compile_definitions(dosstart_noheap PRIVATE START_NO_HEAP)

function(dos_target name)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${DOS_FLAGS}> $<$<COMPILE_LANGUAGE:ASM>:-m16>)
  target_include_directories(${name} PRIVATE ${VMODE_SOURCE_DIR} ${VMODE_SOURCE_DIR}/platform ${VMODE_SOURCE_DIR}/platform/dos)
endfunction()
foreach(lib dosplatform dosstart dosstart_fpu dosstart_noheap)
  dos_target(${lib})
endforeach()

set(DOS_OUT ${VMODE_DOS_DIR})
file(MAKE_DIRECTORY ${DOS_OUT})

# dos_program(NAME ENTRY [BUDGET BYTES] [FPU | NOHEAP] sources...): NAME.COM
# in the DOS output folder, started at ENTRY (an extern "C" function).  With
# a BUDGET the link fails when the .COM file would be larger (com.ld).  FPU:
# the program computes in floating point (the start-up of dosstart_fpu).
# NOHEAP: it allocates no heap block (its BIOS blocks go to FreeBlock), and
# DOS giving it less than 64 KiB ends it with exit code 8 (dosstart_noheap).
function(dos_program name entry)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "FPU;NOHEAP" "BUDGET" "")
  set(start dosstart)
  if(ARG_FPU)
    set(start dosstart_fpu)
  elseif(ARG_NOHEAP)
    set(start dosstart_noheap)
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:${start}> $<TARGET_OBJECTS:dosplatform>)
  dos_target(${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}.elf SUFFIX "" LINK_DEPENDS ${DOS_LINKER_SCRIPT})
  target_link_options(${name} PRIVATE --defsym=ProgramMain=${entry} -Map=${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  if(ARG_BUDGET)
    target_link_options(${name} PRIVATE --defsym=COM_BUDGET=${ARG_BUDGET})
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND objcopy -O binary $<TARGET_FILE:${name}> ${DOS_OUT}/${name}.COM)
endfunction()

# The programs and their size budgets, which com.ld enforces at link time
# (bench/sizes.py reads the BUDGET values from these lines).
dos_program(VBEDETEC DetectMain BUDGET 1536 ${LIB_SOURCES} ${VBE_SOURCES} ${SLOT_SOURCES} ${DETECT_SOURCES})
dos_program(MODESETU SetupMain BUDGET 8704 FPU ${LIB_SOURCES} ${VBE_SOURCES} ${GFX_SOURCES} ${SETUP_SOURCES})
dos_program(MODETEST ModeTestMain BUDGET 4864 NOHEAP ${LIB_SOURCES} ${VBE_SOURCES} ${SLOT_SOURCES} ${MODETEST_SOURCES})
# Its own code for the least bytes: -Oz, and no switch tables or branchless
# selects, which take more bytes in 16-bit code than the branches.
set_source_files_properties(${MODETEST_SOURCES} PROPERTIES
  COMPILE_OPTIONS "-Oz;-fno-tree-switch-conversion;-fno-if-conversion")

# The font picture that modesetup reads, shipped beside the programs.
add_custom_target(vcfg_dat ALL
  COMMAND ${CMAKE_COMMAND} -E copy ${VMODE_SOURCE_DIR}/assets/VCFG.DAT ${DOS_OUT}/VCFG.DAT
  DEPENDS ${VMODE_SOURCE_DIR}/assets/VCFG.DAT)

# The graphics kit over fixed inputs, for the DOS-versus-host comparison.
dos_program(GFXCHECK GfxCheckMain FPU ${LIB_SOURCES} ${VBE_SOURCES} ${GFX_SOURCES} ${SETUP_SOURCES} ${VMODE_SOURCE_DIR}/tests/crosscheck/gfxcheck.cpp)

# The speed figures, measured in DOSBox.
dos_program(DOSBENCH BenchMain FPU ${LIB_SOURCES} ${VBE_SOURCES} ${GFX_SOURCES} ${SETUP_SOURCES} ${VMODE_SOURCE_DIR}/bench/dosbench.cpp)

# The DOSBox test helpers and the VBE capture tool.
include(${CMAKE_CURRENT_LIST_DIR}/dos-tools.cmake)
