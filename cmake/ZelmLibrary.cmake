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

# Qt headers whose class derives from QWidget or QObject, so they include <QWidget> or <QObject>
# whatever the Qt version.
set(ZELM_QT_WIDGET_HEADERS QWidget QtWidgets QAbstractButton QAbstractScrollArea QFrame QGraphicsView
    QLabel QLineEdit QPlainTextEdit QPushButton QScrollArea QTextEdit QToolButton QDialog QMainWindow)
set(ZELM_QT_OBJECT_HEADERS QObject QtCore QtGui QtNetwork QCoreApplication QGuiApplication QTimer
    QFileSystemWatcher QGraphicsObject QGraphicsScene QLayout QNetworkReply QNetworkAccessManager
    QThread QThreadPool QVariantAnimation QPropertyAnimation QNetworkInformation QSocketNotifier)

# How much of Qt a header has seen before its own first line of code: 2 QWidget, 1 QObject,
# 0 neither. Only the includes above that line count (a header of the project among them counts
# with its own), so a precompiled header of that much changes nothing the header's code sees.
function(_zelm_header_reach file roots out)
  string(MAKE_C_IDENTIFIER "${file}" _key)
  get_property(_known GLOBAL PROPERTY ZELM_REACH_${_key} SET)
  if(_known)
    get_property(_reach GLOBAL PROPERTY ZELM_REACH_${_key})
    set(${out} ${_reach} PARENT_SCOPE)
    return()
  endif()
  # Marked before the includes are followed, so an include cycle ends.
  set_property(GLOBAL PROPERTY ZELM_REACH_${_key} 0)
  set(_reach 0)
  file(STRINGS ${file} _lines)
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^//" OR _line STREQUAL "#pragma once")
      continue()
    endif()
    if(_line MATCHES "^#include <([A-Za-z]+)>$")
      set(_qt ${CMAKE_MATCH_1})
      if(_qt IN_LIST ZELM_QT_WIDGET_HEADERS)
        set(_reach 2)
      elseif(_qt IN_LIST ZELM_QT_OBJECT_HEADERS AND _reach LESS 1)
        set(_reach 1)
      endif()
    elseif(_line MATCHES "^#include \"([^\"]+)\"$")
      set(_included ${CMAKE_MATCH_1})
      foreach(_root IN LISTS roots)
        if(EXISTS ${_root}/${_included})
          _zelm_header_reach(${_root}/${_included} "${roots}" _inner)
          if(_inner GREATER _reach)
            set(_reach ${_inner})
          endif()
          break()
        endif()
      endforeach()
    elseif(NOT _line MATCHES "^#include ")
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ZELM_REACH_${_key} ${_reach})
  set(${out} ${_reach} PARENT_SCOPE)
endfunction()

# Compiles each header of the folder alone, with the folder's own flags and links but without
# the folder's precompiled header, so a header that leans on what another header or the
# precompiled header happened to include fails the build. Only parsing matters here: no debug
# information, no optimisation, one small object a header.
# Parsing Qt is most of that work, so the headers that include <QWidget> or <QObject> (directly or
# through a header of the project) before their own code get that Qt header precompiled: they
# would have seen all of it anyway.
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
  set(_roots ${ARG_ROOT} ${CMAKE_SOURCE_DIR}/src)
  list(REMOVE_DUPLICATES _roots)
  set(_checks_0 "")
  set(_checks_1 "")
  set(_checks_2 "")
  foreach(_header IN LISTS _headers)
    string(MAKE_C_IDENTIFIER ${_header} _id)
    set(_check ${CMAKE_CURRENT_BINARY_DIR}/header_check/${_id}.cpp)
    file(CONFIGURE OUTPUT ${_check} CONTENT "#include \"${_header}\"\n")
    _zelm_header_reach(${ARG_ROOT}/${_header} "${_roots}" _reach)
    list(APPEND _checks_${_reach} ${_check})
  endforeach()
  # Building a precompiled header and loading it into each check cost CPU time too: it pays from
  # several headers on. Headers too few for their own go with the next smaller one.
  set(_pch_2 QWidget)
  set(_pch_1 QObject)
  set(_min_2 5)
  set(_min_1 8)
  get_target_property(_links ${name} LINK_LIBRARIES)
  foreach(_reach 2 1 0)
    list(LENGTH _checks_${_reach} _count)
    if(_reach GREATER 0 AND _count LESS _min_${_reach})
      math(EXPR _lower "${_reach} - 1")
      list(APPEND _checks_${_lower} ${_checks_${_reach}})
      continue()
    endif()
    if(_count EQUAL 0)
      continue()
    endif()
    set(_target ${name}_header_check)
    if(_reach GREATER 0)
      string(TOLOWER ${_target}_${_pch_${_reach}} _target)
    endif()
    add_library(${_target} OBJECT ${_checks_${_reach}})
    set_target_properties(${_target} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    target_link_libraries(${_target} PRIVATE ${_links})
    target_include_directories(${_target} PRIVATE ${ARG_ROOT})
    target_compile_options(${_target} PRIVATE -O0 -g0)
    if(_reach GREATER 0)
      target_precompile_headers(${_target} PRIVATE <${_pch_${_reach}}>)
    endif()
    add_dependencies(zelm_header_check ${_target})
  endforeach()
endfunction()

# One static library per src/ folder; sources are found by glob so a new file needs no CMake edit.
# LINK names exactly the libraries whose headers the folder includes. WIDGETS PUBLIC or PRIVATE is
# for the folders that draw: they link QtWidgets and share the precompiled header that holds it;
# the others never see QtWidgets. PRIVATE keeps it from the users of a library whose headers they
# include do not draw (src/ui's colours).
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
    set(_pch zelm_pch_widgets)
  else()
    set(_pch zelm_pch_core)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${_pch})
  add_dependencies(${name} ${_pch})
  zelm_unity(${name})
  # At the end of the folder, so links its CMakeLists adds after this call count too.
  # (A deferred call reads its arguments when it runs: the name goes in as a literal.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL zelm_header_check ${name})")
endfunction()

# One test executable per subsystem, sources found by glob.
# SERVICES: each of its entries runs under test services of its own (X server, session bus,
# PulseAudio), so entries that press keys, focus windows, own the notification service name or speak
# into the microphone run beside each other instead of waiting for one another.
# SHARDS n: the cases are dealt over n entries (GoogleTest's sharding) that ctest runs at once.
function(zelm_test name)
  cmake_parse_arguments(ARG "SERVICES" "SHARDS" "LINK;ENVIRONMENT" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  # The test main makes a QApplication, so every test links QtWidgets.
  target_link_libraries(${name} PRIVATE zelm_test_main zelm_test_support ${ARG_LINK})
  target_compile_options(${name} PRIVATE ${ZELM_TEST_OPTIMIZATION})
  target_precompile_headers(${name} REUSE_FROM zelm_pch_tests)
  zelm_unity(${name})
  set(_environment "QT_QPA_PLATFORM=offscreen;ZELM_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}/tests;ZELM_BINARY_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT}")
  set(_run ${name})
  if(ARG_SERVICES)
    set(_run ${CMAKE_SOURCE_DIR}/scripts/with-test-services.sh $<TARGET_FILE:${name}>)
  endif()
  # Screenshot tests (named *Screenshots*) run as an entry of their own, labelled "screenshots".
  set(_shots OFF)
  foreach(_source IN LISTS _sources)
    file(STRINGS ${_source} _shot REGEX "^TEST(_F)?\\(.*Screenshots" LIMIT_COUNT 1)
    if(_shot)
      set(_shots ON)
    endif()
  endforeach()
  set(_filter "")
  if(_shots)
    set(_filter --gtest_filter=-*Screenshots*)
    add_test(NAME ${name}_screenshots COMMAND ${_run} --gtest_filter=*Screenshots*)
    set_tests_properties(${name}_screenshots PROPERTIES TIMEOUT 900 LABELS screenshots ENVIRONMENT "${_environment}")
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${_run} --gtest_shuffle ${_filter})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "${_environment}")
    return()
  endif()
  math(EXPR _last "${ARG_SHARDS} - 1")
  foreach(_shard RANGE ${_last})
    add_test(NAME ${name}_shard${_shard} COMMAND ${_run} --gtest_shuffle ${_filter})
    set_tests_properties(${name}_shard${_shard} PROPERTIES TIMEOUT 900 ENVIRONMENT
      "${_environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_shard}")
  endforeach()
endfunction()
