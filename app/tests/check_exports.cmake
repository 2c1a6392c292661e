# Fails unless the dynamic symbols that LIBRARY defines are NSGetModule alone.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "[0-9a-f]+ [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
if(NOT names STREQUAL "NSGetModule")
  message(FATAL_ERROR "exported besides NSGetModule:\n${symbols}")
endif()
