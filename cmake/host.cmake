# Host target: the modules against the simulated PC, with the tests.
enable_testing()
find_package(GTest REQUIRED)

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
add_subdirectory(tests)
