# Cross-build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64-posix).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Picks the win32 bodies of src/platform and links everything statically, so that artsift.exe
# and the test executables need no DLL beside them. When wine is installed it is used to run the
# test executables at test time (ctest) and wherever CMake runs a target it has just built.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${MINGW_TRIPLE}-ar CACHE FILEPATH "archiver")
set(CMAKE_RANLIB /usr/bin/${MINGW_TRIPLE}-ranlib CACHE FILEPATH "ranlib")

# Headers and libraries of the target only; programs (wine, python) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A package built for this target elsewhere (GoogleTest) is named by <Package>_DIR or
# CMAKE_PREFIX_PATH, so package configuration files are looked for in both places.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# No libgcc, libstdc++ or winpthread DLLs at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(ARTSIFT_PLATFORM win32 CACHE STRING "the host to build for (posix, win32 or dos)")

find_program(ARTSIFT_WINE wine)
if(ARTSIFT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ARTSIFT_WINE})
endif()
