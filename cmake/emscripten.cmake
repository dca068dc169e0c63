# The page's cross build: Emscripten's own toolchain file, from the
# Emscripten installation that em-config on PATH reports (Debian's package,
# an emsdk environment, Homebrew's, ...), unless EMSCRIPTEN in the
# environment names its directory, as Emscripten's own tools have it.
if(NOT DEFINED ENV{EMSCRIPTEN})
  find_program(VELDANOR_EM_CONFIG em-config)
  if(NOT VELDANOR_EM_CONFIG)
    message(FATAL_ERROR "No em-config on PATH: install Emscripten (scripts/bootstrap-web), "
                        "or set EMSCRIPTEN to its directory")
  endif()
  execute_process(COMMAND ${VELDANOR_EM_CONFIG} EMSCRIPTEN_ROOT
    OUTPUT_VARIABLE emscripten_root OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR emscripten_root STREQUAL "")
    message(FATAL_ERROR "em-config EMSCRIPTEN_ROOT failed")
  endif()
  # For the configurations that CMake's checks run within this one.
  set(ENV{EMSCRIPTEN} ${emscripten_root})
endif()
include($ENV{EMSCRIPTEN}/cmake/Modules/Platform/Emscripten.cmake)

# Debian's Emscripten runs JavaScript modules of Debian's (acorn, for one)
# that a Node.js other than Debian's does not look for in Debian's module
# directory. Unless NODE_PATH says where to look, the link, which runs them,
# is told that directory where it exists.
if(NOT DEFINED ENV{NODE_PATH} AND IS_DIRECTORY /usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
