# The browser build (make web): the program as WebAssembly and the page
# around it (web/CMakeLists.txt). Included by the top CMakeLists.txt once
# the layers exist.
add_subdirectory(${PROJECT_SOURCE_DIR}/web ${CMAKE_BINARY_DIR}/web)
