# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threads flavour, which std::thread and std::mutex need). Programs are
# linked statically against libgcc, libstdc++ and winpthread, so an .exe
# needs no DLL beside it; they run on msvcrt, not the UCRT.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMORIA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORIA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORIA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORIA_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMORIA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Every test program runs under Wine, in the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${CMAKE_BINARY_DIR})
