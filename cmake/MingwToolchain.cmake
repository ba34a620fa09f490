# What both Windows toolchains share, once VELMORIA_MINGW names the triplet
# and CMAKE_SYSTEM_PROCESSOR the processor: Debian's mingw-w64 compilers of
# the POSIX threads flavour (which std::thread and std::mutex need), the
# libraries of that triplet only, and every test program run under Wine in
# the build's own prefix (scripts/wine-run picks a 32- or 64-bit prefix by
# the program's machine type).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VELMORIA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORIA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORIA_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORIA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${CMAKE_BINARY_DIR})
