# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread and std::mutex).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Tests and other built programs run under wine (the emulator below).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KALUMO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KALUMO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KALUMO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KALUMO_MINGW}-windres)

# Libraries and headers come from the MinGW tree only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KALUMO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: the executable needs no DLL beside it, only the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
