# Three calls of the POSIX layer are not everywhere (macOS has none):
# pipe2, for which pipe with fcntl stands in; ppoll, for which poll between
# two changes of the signal mask stands in; and the real-time signals,
# which a system without them does not send. VELDANOR_PORTABLE_FALLBACKS
# takes the stand-ins even where the calls exist, so that they are built and
# tested (CI does, once).
option(VELDANOR_PORTABLE_FALLBACKS "Build the stand-ins for pipe2, ppoll and the real-time signals even where they exist" OFF)
include(CheckCXXSymbolExists)
check_cxx_symbol_exists(pipe2 "fcntl.h;unistd.h" VELDANOR_HAVE_PIPE2)
check_cxx_symbol_exists(ppoll "poll.h;signal.h" VELDANOR_HAVE_PPOLL)
check_cxx_symbol_exists(SIGRTMIN "signal.h" VELDANOR_HAVE_SIGRTMIN)
set(VELDANOR_PLATFORM_DEFINITIONS)
foreach(found VELDANOR_HAVE_PIPE2 VELDANOR_HAVE_PPOLL VELDANOR_HAVE_SIGRTMIN)
  if(${found} AND NOT VELDANOR_PORTABLE_FALLBACKS)
    list(APPEND VELDANOR_PLATFORM_DEFINITIONS ${found})
  endif()
endforeach()

# Public: the tests know which of the calls the program uses.
target_compile_definitions(veldanor_platform PUBLIC ${VELDANOR_PLATFORM_DEFINITIONS})
# iconv is part of the C library on GNU systems, a library of its own on
# others (macOS, the BSDs).
find_package(Iconv REQUIRED)
target_link_libraries(veldanor_platform PUBLIC Iconv::Iconv)

# The sanitizers bring their own runtime and need the shared C++ one. A
# compiler that cannot link it in (macOS's clang, whose C++ run-time is part
# of the system) links it as it does.
# The C library static (VELDANOR_STATIC_LIBC) only where iconv is the C library's own (a separate libiconv would
# have to be linked static too), and where a program linked so converts a
# character set that needs one of the system's conversion modules without
# harm: the modules must come from the C library that it was linked with
# (a cross build's C library and the target system's modules may differ,
# and loading them then crashes). The check runs the program, under the
# cross build's emulator if there is one.
set(VELDANOR_RUNTIME_LINK_OPTIONS)
if(VELDANOR_STATIC_RUNTIME AND NOT VELDANOR_SANITIZE AND NOT VELDANOR_FUZZ)
  include(CheckLinkerFlag)
  include(CheckCXXSourceRuns)
  check_linker_flag(CXX "-static" VELDANOR_LINKS_STATIC)
  check_linker_flag(CXX "-static-libstdc++;-static-libgcc" VELDANOR_LINKS_STATIC_RUNTIME)
  if(VELDANOR_STATIC_LIBC AND VELDANOR_LINKS_STATIC AND Iconv_IS_BUILT_IN)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_runs([[
      #include <iconv.h>
      int main() {
        iconv_t cd = iconv_open("UTF-32BE", "ISO-8859-1");
        if (cd == reinterpret_cast<iconv_t>(-1)) return 0;  // no module: no harm either
        char in[1] = {static_cast<char>(0xE9)}, out[4] = {};
        char* from = in;
        char* to = out;
        size_t from_left = 1, to_left = 4;
        const size_t done = iconv(cd, &from, &from_left, &to, &to_left);
        iconv_close(cd);
        return done == 0 && static_cast<unsigned char>(out[3]) == 0xE9 ? 0 : 1;
      }]] VELDANOR_STATIC_ICONV_WORKS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
  endif()
  # A program that crashed leaves FAILED_TO_RUN, not a false value.
  if(VELDANOR_STATIC_LIBC AND VELDANOR_LINKS_STATIC AND Iconv_IS_BUILT_IN
     AND "${VELDANOR_STATIC_ICONV_WORKS}" STREQUAL "1")
    set(VELDANOR_RUNTIME_LINK_OPTIONS -static)
  elseif(VELDANOR_LINKS_STATIC_RUNTIME)
    set(VELDANOR_RUNTIME_LINK_OPTIONS -static-libstdc++ -static-libgcc)
  endif()
  target_link_options(veldanor PRIVATE ${VELDANOR_RUNTIME_LINK_OPTIONS})
endif()
# The manual page, with this version and date and the table of keys of
# docs/keys.tsv: build/veldanor.1.
include(${PROJECT_SOURCE_DIR}/cmake/keys.cmake)
veldanor_keys(terminal VELDANOR_KEYS_ROFF VELDANOR_KEYS_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/docs/veldanor.1.in ${CMAKE_BINARY_DIR}/veldanor.1 @ONLY)

install(TARGETS veldanor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/veldanor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(BUILD_TESTING)
  add_subdirectory(tests)
endif()
if(VELDANOR_FUZZ)
  add_subdirectory(tests/fuzz)
endif()
if(VELDANOR_BENCH)
  add_subdirectory(bench)
endif()
