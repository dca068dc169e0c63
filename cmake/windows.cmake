# The Windows build (make windows, make test-windows): the program for the
# Windows console, cross-compiled with mingw-w64 (cmake/x86_64-w64-mingw32.cmake),
# its release zip and its unit tests, which CTest runs under Wine. Included
# by the top CMakeLists.txt once the layers exist.

# Linked fully static (the toolchain file's -static) and without symbols.
target_link_options(veldanor PRIVATE -s)

# The release: the program with a text of its own (README.txt: how to run it
# on Windows, its keys there from docs/keys.tsv) and the licence, in one zip.
include(${PROJECT_SOURCE_DIR}/cmake/keys.cmake)
veldanor_keys(windows VELDANOR_KEYS_ROFF VELDANOR_KEYS_TEXT)
# configure_file gives the template's own lines CR LF, not those of the list.
string(REPLACE "\n" "\r\n" VELDANOR_KEYS_TEXT "${VELDANOR_KEYS_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/docs/windows.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
set(WINDOWS_RELEASE veldanor-${PROJECT_VERSION}-windows-x86_64)
set(WINDOWS_STAGE ${CMAKE_BINARY_DIR}/release/${WINDOWS_RELEASE})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${WINDOWS_RELEASE}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${WINDOWS_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WINDOWS_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:veldanor> ${CMAKE_BINARY_DIR}/README.txt
          ${PROJECT_SOURCE_DIR}/LICENSE ${WINDOWS_STAGE}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${WINDOWS_RELEASE}.zip --format=zip
          ${WINDOWS_RELEASE}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/release
  DEPENDS veldanor ${CMAKE_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "release: ${WINDOWS_RELEASE}.zip")
add_custom_target(windows_release ALL DEPENDS ${CMAKE_BINARY_DIR}/${WINDOWS_RELEASE}.zip)

if(NOT BUILD_TESTING)
  return()
endif()

# GoogleTest from Debian's sources (package googletest), built for Windows.
set(VELDANOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${VELDANOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The unit tests that do not need a terminal: each layer's own, the Windows
# platform's, and the one platform table they share. The console's test of
# redirected input reads its file through the Windows stream key source
# (tests/platform/windows/posix_stand_ins).
# As in the POSIX build, each GoogleTest case is a CTest test of its own,
# listed under Wine (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR).
include(${PROJECT_SOURCE_DIR}/cmake/test_programs.cmake)
set(WINDOWS_TEST_PROGRAMS errors conversion console runtime platform)
file(GLOB WINDOWS_TESTS_errors CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/errors/*.cpp)
file(GLOB WINDOWS_TESTS_conversion CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/conversion/*.cpp)
file(GLOB WINDOWS_TESTS_console CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/console/*.cpp)
file(GLOB WINDOWS_TESTS_runtime CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/runtime/*.cpp)
file(GLOB WINDOWS_TESTS_platform CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/windows/*.cpp)
list(APPEND WINDOWS_TESTS_platform ${PROJECT_SOURCE_DIR}/tests/terminal/code_page_437_test.cpp)
foreach(layer ${WINDOWS_TEST_PROGRAMS})
  add_executable(${layer}_tests ${WINDOWS_TESTS_${layer}})
  target_include_directories(${layer}_tests BEFORE PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/platform/windows/posix_stand_ins)
  target_include_directories(${layer}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${layer}_tests PRIVATE veldanor_core gtest_main)
  veldanor_discover_tests(${layer})
endforeach()

# The Windows side of the console test under Wine: starts the program in its
# console and reads the console's cells back (make test-windows).
add_executable(console_reader ${PROJECT_SOURCE_DIR}/tests/drivers/windows/console_reader.cpp)
target_link_options(console_reader PRIVATE -municode)
set_target_properties(console_reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The program as the release links it, with the test's operator new in
# front (tests/preload/failing_new.cpp), for the test of memory that runs
# out (make test-windows); not part of the release.
add_executable(veldanor_failing_new ${VELDANOR_ENTRY_SOURCES}
  ${PROJECT_SOURCE_DIR}/tests/preload/failing_new.cpp)
target_link_libraries(veldanor_failing_new PRIVATE veldanor_core)
target_link_options(veldanor_failing_new PRIVATE -s)
set_target_properties(veldanor_failing_new PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
