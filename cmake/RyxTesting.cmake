# ryx_add_test(<name> LABEL <subsystem> SOURCES <files...> LIBS <targets...>)
#
# One GoogleTest executable whose cases CTest lists one by one, labelled with
# the subsystem so `ctest -L <subsystem>` runs that subsystem alone.
function(ryx_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
                                        GTest::gmock Threads::Threads)
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABEL}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()
