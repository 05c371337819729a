# Fails when a test skips itself without the helper that turns a missing need into a failure under
# CI=true (ZELM_SKIP_MISSING): a plain skip would let a broken CI host pass. A skip for another
# reason says so on its line with "skip: not a missing need".
file(GLOB_RECURSE _sources "${TESTS_DIR}/*.cpp" "${TESTS_DIR}/*.h")
set(_found "")
foreach(_file IN LISTS _sources)
  file(STRINGS "${_file}" _lines REGEX "GTEST_SKIP\\(\\)")
  foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "skip: not a missing need")
      string(APPEND _found "\n  ${_file}: ${_line}")
    endif()
  endforeach()
endforeach()
if(_found)
  message(FATAL_ERROR "skips that do not use ZELM_SKIP_MISSING:${_found}")
endif()
