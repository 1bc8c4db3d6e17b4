# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# One .exe with the C++ runtime inside: without it the program needs
# libstdc++ and libgcc DLLs that a Windows machine does not have.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The tests and benchmarks run the program on this machine; they are built
# natively, not for Windows.
set(QUILLOMARA_TESTS OFF CACHE BOOL "" FORCE)
set(QUILLOMARA_BENCH OFF CACHE BOOL "" FORCE)
