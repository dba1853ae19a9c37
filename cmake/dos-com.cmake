# Build for MS-DOS with Debian's clang: real-mode code for a 386 or later, linked into flat
# tiny-model .COM programs (code, data, heap and stack in one 64 KB segment).
#
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-com.cmake && cmake --build build-dos
#
# gives build-dos/artsift.com. The C runtime is the program's own (src/platform/dos): its few
# headers take the place of the host's, and nothing of the host's C library is linked.

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
# The compiler check builds a library only: there is nothing to link a test program with yet.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(ARTSIFT_DOS_FLAGS "-m16 -march=i386 -ffreestanding -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "${ARTSIFT_DOS_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_ASM_FLAGS_INIT "${ARTSIFT_DOS_FLAGS}")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Os")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Os")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -fuse-ld=lld -Wl,--gc-sections")

set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "build type")
set(ARTSIFT_PLATFORM dos CACHE STRING "the host to build for (posix, win32 or dos)")
set(ARTSIFT_TESTS OFF CACHE BOOL "the test executable is a host program")
