# DOS target: freestanding 16-bit real-mode code from the stock g++, linked by
# GNU ld into .COM files with the program's own startup and linker script.

set(DOS_FLAGS
  -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pie
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-use-cxa-atexit
  -mregparm=3 -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
  -fno-math-errno -funsafe-math-optimizations -fno-stack-protector -fomit-frame-pointer
  -Wall -Wextra)

set(DOS_LINKER_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos/com.ld)
# GNU ld links an ELF image at 0100h (section garbage collection needs ELF
# output); objcopy then writes its bytes as the flat .COM file.
set(CMAKE_CXX_LINK_EXECUTABLE
    "ld -m elf_i386 -T ${DOS_LINKER_SCRIPT} --gc-sections --no-warn-rwx-segments <LINK_FLAGS> <OBJECTS> -o <TARGET>")

add_library(dosplatform OBJECT
  platform/dos/crt0.S platform/dos/intcall.S platform/dos/dos.cpp platform/dos/libc.cpp)

function(dos_target name)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${DOS_FLAGS}> $<$<COMPILE_LANGUAGE:ASM>:-m16>)
  target_include_directories(${name} PRIVATE ${VMODE_SOURCE_DIR} ${VMODE_SOURCE_DIR}/platform ${VMODE_SOURCE_DIR}/platform/dos)
endfunction()
dos_target(dosplatform)

set(DOS_OUT ${CMAKE_CURRENT_SOURCE_DIR}/build/dos)
file(MAKE_DIRECTORY ${DOS_OUT})

# dos_program(NAME ENTRY sources...): NAME.COM in build/dos/, started at ENTRY.
function(dos_program name entry)
  add_executable(${name} ${ARGN} $<TARGET_OBJECTS:dosplatform>)
  dos_target(${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}.elf SUFFIX "" LINK_DEPENDS ${DOS_LINKER_SCRIPT})
  target_link_options(${name} PRIVATE --defsym=ProgramMain=${entry} -Map=${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND objcopy -O binary $<TARGET_FILE:${name}> ${DOS_OUT}/${name}.COM)
endfunction()

# The entry points are C++ functions; ld's --defsym needs their mangled names.
dos_program(VBEDETEC _Z10DetectMainv ${LIB_SOURCES} ${VBE_SOURCES} gfx/slots.cpp ${DETECT_SOURCES})
dos_program(MODESETU _Z9SetupMainv ${LIB_SOURCES} ${VBE_SOURCES} ${GFX_SOURCES} ${SETUP_SOURCES})

# The font picture that modesetup reads, shipped beside the programs.
add_custom_target(vcfg_dat ALL
  COMMAND ${CMAKE_COMMAND} -E copy ${VMODE_SOURCE_DIR}/assets/VCFG.DAT ${DOS_OUT}/VCFG.DAT
  DEPENDS ${VMODE_SOURCE_DIR}/assets/VCFG.DAT)

# The graphics kit over fixed inputs, for the DOS-versus-host comparison.
dos_program(GFXCHECK _Z12GfxCheckMainv ${LIB_SOURCES} ${VBE_SOURCES} ${GFX_SOURCES} ${SETUP_SOURCES} tests/crosscheck/gfxcheck.cpp)

# The speed figures, measured in DOSBox.
dos_program(DOSBENCH _Z9BenchMainv ${LIB_SOURCES} ${VBE_SOURCES} ${GFX_SOURCES} ${SETUP_SOURCES} bench/dosbench.cpp)

# The DOSBox test helpers and the VBE capture tool.
include(${CMAKE_CURRENT_LIST_DIR}/dos-tools.cmake)
