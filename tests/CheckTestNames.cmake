# Fails when a test's name as ctest lists it carries more than the test's
# own name: a parameter's printed value ("# GetParam() = ...") after it.
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build tree> -P CheckTestNames.cmake
execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD_DIR}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${result}): ${errors}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" names "${listing}")
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N listed no test:\n${listing}")
endif()
set(offending "")
foreach(line IN LISTS names)
  string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
  if(name MATCHES "#| ")
    string(APPEND offending "  ${name}\n")
  endif()
endforeach()
if(NOT offending STREQUAL "")
  message(FATAL_ERROR "test names with more than the test's own name:\n${offending}")
endif()
message(STATUS "${count} test names, each the test's own")
