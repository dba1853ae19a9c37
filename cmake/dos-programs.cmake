# The DOS programs, included by CMakeLists.txt when ARTSIFT_PLATFORM is dos (see
# cmake/dos-com.cmake): artsift.com, and the test's helper programs from tests/dos.

enable_language(ASM)
# Only the runtime's own headers, and the compiler's (stddef.h, stdint.h, stdarg.h).
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-nostdlibinc>)

set(DOS_RUNTIME_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/dos)
set(DOS_COM_LIMIT 40960)  # artsift.com must not grow past 40 KB

file(GLOB DOS_RUNTIME CONFIGURE_DEPENDS ${DOS_RUNTIME_DIR}/*.cpp)
list(FILTER DOS_RUNTIME EXCLUDE REGEX "_test\\.cpp$")
add_library(dos_runtime STATIC ${DOS_RUNTIME})
target_include_directories(dos_runtime PUBLIC src)
target_include_directories(dos_runtime SYSTEM PUBLIC ${DOS_RUNTIME_DIR}/include)

# The modules with the DOS host's files alone: CMakeLists.txt has left out every file named for a
# capability that DOS lacks (threads, libc, rename, sockets, flat and the rest).
add_library(artsift_core STATIC ${ARTSIFT_MODULES})
target_link_libraries(artsift_core PUBLIC dos_runtime)

# dos_com(NAME LIBRARY SOURCES...): NAME.com from SOURCES, the start-up code and LIBRARY.
function(dos_com name library)
  add_executable(${name}.elf ${DOS_RUNTIME_DIR}/start.S ${ARGN})
  target_link_libraries(${name}.elf PRIVATE ${library})
  target_link_options(${name}.elf PRIVATE -Wl,-T,${DOS_RUNTIME_DIR}/com.ld -Wl,-Map,${name}.map)
  set_target_properties(${name}.elf PROPERTIES LINK_DEPENDS ${DOS_RUNTIME_DIR}/com.ld)
  add_custom_command(TARGET ${name}.elf POST_BUILD
    COMMAND llvm-objcopy -O binary $<TARGET_FILE:${name}.elf> ${CMAKE_BINARY_DIR}/${name}.com
    COMMAND ${CMAKE_COMMAND} -DFILE=${CMAKE_BINARY_DIR}/${name}.com -DLIMIT=${DOS_COM_LIMIT}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/dos-size.cmake
    VERBATIM)
endfunction()

dos_com(artsift artsift_core src/run/main.cpp)
dos_com(errexec dos_runtime tests/dos/errexec.cpp tests/dos/exec.S)
dos_com(fakepack dos_runtime tests/dos/fakepack.cpp)
dos_com(dirprobe artsift_core tests/dos/dirprobe.cpp)
