# Cross-building for 64-bit Windows. Programs are linked statically against
# libgcc, libstdc++ and winpthread, so an .exe needs no DLL beside it; they
# run on msvcrt, not the UCRT.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORIA_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
