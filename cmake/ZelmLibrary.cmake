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

# Compiles each header of the folder alone, with the folder's own flags and links, so a header
# that leans on what another header happened to include fails the build. Only parsing matters
# here: no debug information, no optimisation, one small object a header.
# ROOT is the folder the headers are included from (src/ unless given).
function(zelm_header_check name)
  cmake_parse_arguments(ARG "" "ROOT" "" ${ARGN})
  if(NOT ZELM_HEADER_CHECK)
    return()
  endif()
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${CMAKE_SOURCE_DIR}/src)
  endif()
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS RELATIVE ${ARG_ROOT} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _headers)
    return()
  endif()
  set(_checks "")
  foreach(_header IN LISTS _headers)
    string(MAKE_C_IDENTIFIER ${_header} _id)
    set(_check ${CMAKE_CURRENT_BINARY_DIR}/header_check/${_id}.cpp)
    file(CONFIGURE OUTPUT ${_check} CONTENT "#include \"${_header}\"\n")
    list(APPEND _checks ${_check})
  endforeach()
  add_library(${name}_header_check OBJECT ${_checks})
  set_target_properties(${name}_header_check PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  get_target_property(_links ${name} LINK_LIBRARIES)
  target_link_libraries(${name}_header_check PRIVATE ${_links})
  target_include_directories(${name}_header_check PRIVATE ${ARG_ROOT})
  target_compile_options(${name}_header_check PRIVATE -O0 -g0)
  add_dependencies(zelm_header_check ${name}_header_check)
endfunction()

# One static library per src/ folder; sources are found by glob so a new file needs no CMake edit.
# LINK names exactly the libraries whose headers the folder includes. WIDGETS PUBLIC or PRIVATE is
# for the folders that draw: they link QtWidgets; the others never see it. PRIVATE keeps it from
# the users of a library whose headers they include do not draw (src/ui's colours).
function(zelm_library name)
  cmake_parse_arguments(ARG "" "WIDGETS" "LINK" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # An executable's entry point is never part of the library.
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT _sources)
    set(_sources ${CMAKE_SOURCE_DIR}/src/empty.cpp)
  endif()
  add_library(${name} STATIC ${_sources})
  target_link_libraries(${name} PUBLIC zelm_options ${ARG_LINK})
  if(ARG_WIDGETS)
    target_link_libraries(${name} ${ARG_WIDGETS} Qt6::Widgets)
  endif()
  zelm_unity(${name})
  # At the end of the folder, so links its CMakeLists adds after this call count too.
  # (A deferred call reads its arguments when it runs: the name goes in as a literal.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL zelm_header_check ${name})")
endfunction()

# One test executable per subsystem, sources found by glob.
# LOCKED_CASES (a gtest filter) names the cases that use a resource the test services share (the
# X server's input, the virtual microphone): they run as an entry of their own, <name>_locked, so
# that the folder can lock the resource for them alone.
function(zelm_test name)
  cmake_parse_arguments(ARG "" "LOCKED_CASES" "LINK;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  # The test main makes a QApplication, so every test links QtWidgets.
  target_link_libraries(${name} PRIVATE zelm_test_main zelm_test_support ${ARG_LINK})
  target_compile_options(${name} PRIVATE ${ZELM_TEST_OPTIMIZATION})
  zelm_unity(${name})
  set(_environment "QT_QPA_PLATFORM=offscreen;ZELM_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}/tests;ZELM_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT}")
  # Screenshot tests (named *Screenshots*) run as an entry of their own, labelled "screenshots".
  set(_shots OFF)
  foreach(_source IN LISTS _sources)
    file(STRINGS ${_source} _shot REGEX "^TEST(_F)?\\(.*Screenshots" LIMIT_COUNT 1)
    if(_shot)
      set(_shots ON)
    endif()
  endforeach()
  set(_elsewhere "")
  if(_shots)
    list(APPEND _elsewhere "*Screenshots*")
    add_test(NAME ${name}_screenshots COMMAND ${name} --gtest_filter=*Screenshots*)
    set_tests_properties(${name}_screenshots PROPERTIES TIMEOUT 900 LABELS screenshots ENVIRONMENT "${_environment}")
  endif()
  if(ARG_LOCKED_CASES)
    list(APPEND _elsewhere ${ARG_LOCKED_CASES})
    add_test(NAME ${name}_locked COMMAND ${name} --gtest_shuffle --gtest_filter=${ARG_LOCKED_CASES}-*Screenshots*)
    set_tests_properties(${name}_locked PROPERTIES TIMEOUT 900 ENVIRONMENT "${_environment}")
  endif()
  if(_elsewhere)
    list(JOIN _elsewhere ":" _elsewhere)
    add_test(NAME ${name} COMMAND ${name} --gtest_shuffle --gtest_filter=-${_elsewhere})
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_shuffle)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "${_environment}")
endfunction()
