# The system's modules, compiled unchanged for both targets: the one list of
# their sources for every CMake project (the build itself, fuzz/ and
# bench/host/), as absolute paths so that any of them can include it.
get_filename_component(VMODE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The language they are written in.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS ON)

set(LIB_SOURCES ${VMODE_ROOT}/lib/text.cpp)
set(VBE_SOURCES ${VMODE_ROOT}/vbe/adapter.cpp ${VMODE_ROOT}/vbe/vbe.cpp)
set(SLOT_SOURCES ${VMODE_ROOT}/gfx/slots.cpp)
set(GFX_SOURCES ${SLOT_SOURCES} ${VMODE_ROOT}/gfx/screen.cpp ${VMODE_ROOT}/gfx/palette.cpp
  ${VMODE_ROOT}/gfx/picture.cpp ${VMODE_ROOT}/gfx/font.cpp)
set(DETECT_SOURCES ${VMODE_ROOT}/detect/detect.cpp)
set(MODETEST_SOURCES ${VMODE_ROOT}/modetest/modetest.cpp ${VMODE_ROOT}/modetest/card.cpp)
set(SETUP_SOURCES ${VMODE_ROOT}/setup/setup.cpp ${VMODE_ROOT}/setup/menu.cpp ${VMODE_ROOT}/setup/modefile.cpp)
