# Cross-building for 32-bit Windows with the same compilers and static
# runtime as the 64-bit build, with what a 32-bit program needs besides.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELMORIA_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# SSE2 is required, as the 64-bit build has it: the program needs Windows 8
# (_WIN32_WINNT 0x0602), which itself runs only on processors with SSE2, so
# the scans over a save's bytes keep their SSE2 paths and floating point
# gives the same results as on x64. Windows starts threads and calls window
# procedures on stacks aligned to 4 bytes only, where SSE spills need 16:
# each function that needs more realigns its own.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
# Large-address-aware: on 64-bit Windows the program gets 4 GB of addresses
# instead of 2, room for a save of a gigabyte or more and its tree (nothing
# here keeps a pointer in a signed integer).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--large-address-aware")
