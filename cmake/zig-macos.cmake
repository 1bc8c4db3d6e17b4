# Cross-compiling the POSIX program for macOS with zig's clang, which brings
# the macOS headers and system libraries along:
#   cmake -S . -B build-macos-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos.cmake \
#         -DZIG=/path/to/zig -DQUILLOMARA_MACOS_ARCH=aarch64
# (or x86_64). On a Linux machine this checks that it compiles and links; only
# a Mac runs it. zig brings no line editor for macOS, so this build has none.
set(CMAKE_SYSTEM_NAME Darwin)
if(NOT QUILLOMARA_MACOS_ARCH)
  set(QUILLOMARA_MACOS_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${QUILLOMARA_MACOS_ARCH})
if(NOT ZIG)
  find_program(ZIG zig REQUIRED)
endif()
# The compiler checks read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIG QUILLOMARA_MACOS_ARCH)

# zig is one program for every tool: small scripts give CMake the compiler,
# the archiver and the indexer it expects.
set(zig_strumenti ${CMAKE_BINARY_DIR}/zig-strumenti)
file(MAKE_DIRECTORY ${zig_strumenti})
foreach(coppia "c++=c++ -target ${QUILLOMARA_MACOS_ARCH}-macos" "ar=ar" "ranlib=ranlib")
  string(FIND "${coppia}" "=" uguale)
  string(SUBSTRING "${coppia}" 0 ${uguale} nome)
  math(EXPR dopo "${uguale} + 1")
  string(SUBSTRING "${coppia}" ${dopo} -1 comando)
  file(WRITE ${zig_strumenti}/${nome} "#!/bin/sh\nexec '${ZIG}' ${comando} \"$@\"\n")
  file(CHMOD ${zig_strumenti}/${nome} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CMAKE_CXX_COMPILER ${zig_strumenti}/c++)
set(CMAKE_AR ${zig_strumenti}/ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${zig_strumenti}/ranlib CACHE FILEPATH "" FORCE)

# Nothing of this machine's own headers and libraries (its GNU readline)
# belongs in a macOS build.
set(CMAKE_FIND_ROOT_PATH ${zig_strumenti})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(QUILLOMARA_TESTS OFF CACHE BOOL "" FORCE)
set(QUILLOMARA_BENCH OFF CACHE BOOL "" FORCE)
