# Unity batches compile a folder's files together: the Qt, QCoro and GoogleTest code they share is
# then parsed and generated once a batch instead of once a file.
# Files that include Xlib stay out: its macros (None, KeyPress, Status ...) would leak into the batch.
function(zelm_unity name)
  if(NOT ZELM_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZELM_UNITY_BATCH})
  # A batch includes each file, so GCC takes file-local types in coroutine frames for a header's.
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  get_target_property(_sources ${name} SOURCES)
  foreach(_source IN LISTS _sources)
    if(_source MATCHES "\\.cpp$")
      file(STRINGS ${_source} _xlib REGEX "^#include <X11/" LIMIT_COUNT 1)
      if(_xlib)
        set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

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
  zelm_unity(${name})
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
  zelm_unity(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZELM_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}/tests;ZELM_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT}")
endfunction()
