# Fails when a test's name as ctest lists it carries more than the test's
# own name: a parameter's printed value ("# GetParam() = ...") after it.
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build tree> -P CheckTestNames.cmake
# ctest writes its log under the tree it runs in, and the build tree may not
# be this user's to write: the tests are listed from a folder of this run's
# own that takes the build tree in.
execute_process(COMMAND mktemp -d --tmpdir vexo-test-names.XXXXXX
                OUTPUT_VARIABLE listing_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${listing_dir}/CTestTestfile.cmake "subdirs([==[${BUILD_DIR}]==])\n")
execute_process(COMMAND ${CTEST} -N --test-dir ${listing_dir}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
file(REMOVE_RECURSE ${listing_dir})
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
