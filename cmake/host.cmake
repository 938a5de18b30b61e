# Host target: the modules against the simulated PC, with the tests.
enable_testing()
# GoogleTest for the tests.  Without it (make run installs only what the
# previewer needs) the host build is the tools alone.
find_package(GTest)
if(NOT GTest_FOUND)
  message(STATUS "GoogleTest not found (Debian: libgtest-dev; scripts/deps.sh test installs it): no tests")
endif()

option(VMODE_SANITIZE "build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VMODE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra -Wshadow -g)

add_subdirectory(platform/host)

add_library(modules STATIC ${LIB_SOURCES} ${VBE_SOURCES} ${GFX_SOURCES} ${DETECT_SOURCES} ${SETUP_SOURCES}
  ${MODETEST_SOURCES})
target_include_directories(modules PUBLIC ${VMODE_SOURCE_DIR})
target_link_libraries(modules PUBLIC hostpc)

add_subdirectory(tools/vcfg)
add_subdirectory(tools/pcsim)
if(GTest_FOUND)
  add_subdirectory(tests)
endif()
