# Every test has a time-out, so that no test can hang a run: a few minutes,
# far beyond what any test takes. The sanitizers slow the largest upload
# runs and the host's longest tables fourfold to tenfold, to minutes of
# their own: their trees allow three times as much.
set(RYX_TEST_TIMEOUT 300)
if(RYX_TSAN OR RYX_SANITIZE)
  set(RYX_TEST_TIMEOUT 900)
endif()

# ryx_add_test(<name> LABEL <subsystem> SOURCES <files...> LIBS <targets...>
#              [TIMEOUT <seconds>])
#
# One GoogleTest executable whose cases CTest lists one by one, labelled with
# the subsystem so `ctest -L <subsystem>` runs that subsystem alone. Each
# case has the time-out given, else RYX_TEST_TIMEOUT.
function(ryx_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${RYX_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
                                        GTest::gmock Threads::Threads)
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  ryx_default_test_timeouts()
endfunction()

# Gives the tests that the calling directory adds with add_test, and that
# have no time-out of their own, RYX_TEST_TIMEOUT once the directory's list
# file has been read, so that tests added after the call count too.
function(ryx_default_test_timeouts)
  get_property(scheduled DIRECTORY PROPERTY RYX_DEFAULT_TIMEOUTS_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY RYX_DEFAULT_TIMEOUTS_SCHEDULED TRUE)
    cmake_language(DEFER CALL _ryx_apply_default_test_timeouts)
  endif()
endfunction()

function(_ryx_apply_default_test_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${RYX_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()
