# Toolchain for 64-bit Windows programs built on Debian with mingw-w64
# (g++-mingw-w64-x86-64-posix: the posix thread model gives std::thread).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DGKA_WINDOWS_DEPS=<prefix>
# GKA_WINDOWS_DEPS is the prefix scripts/windows-deps.sh prints.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_ASM_COMPILER ${mingw}-gcc-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GKA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw} ${GKA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries, never the Linux ones.
if(GKA_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${GKA_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Static: the programs start on a clean PC with only system DLLs (no
# libstdc++-6, libgcc_s_seh-1 or libwinpthread-1 beside them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# -O2 as the Linux build: -O3 brings g++ 12's false -Wrestrict warnings on
# string concatenation.
# (CMake appends its -O3 to the _INIT values, so set the cache entries.)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
