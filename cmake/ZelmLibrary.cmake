# One static library per src/ folder; sources are found by glob so a new file needs no CMake edit.
function(zelm_library name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # An executable's entry point is never part of the library.
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT _sources)
    set(_sources ${CMAKE_SOURCE_DIR}/src/empty.cpp)
  endif()
  add_library(${name} STATIC ${_sources})
  target_link_libraries(${name} PUBLIC zelm_options ${ARG_LINK})
  target_precompile_headers(${name} REUSE_FROM zelm_pch)
  add_dependencies(${name} zelm_pch)
endfunction()

# One test executable per subsystem, sources found by glob.
function(zelm_test name)
  cmake_parse_arguments(ARG "" "" "LINK;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE zelm_test_main ${ARG_LINK})
  target_precompile_headers(${name} REUSE_FROM zelm_pch)
  add_test(NAME ${name} COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZELM_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}/tests;ZELM_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT}")
endfunction()
