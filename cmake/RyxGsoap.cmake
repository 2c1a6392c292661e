# Service bindings are generated at build time by soapcpp2 from the interface
# headers we write; the generated files are never committed.

find_program(SOAPCPP2 soapcpp2 REQUIRED)
execute_process(COMMAND ${SOAPCPP2} -V OUTPUT_VARIABLE _soapcpp2_version
                ERROR_VARIABLE _soapcpp2_version)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" _soapcpp2_version "${_soapcpp2_version}")
if(NOT _soapcpp2_version VERSION_EQUAL 2.8.124)
  message(FATAL_ERROR "soapcpp2 2.8.124 is required (found '${_soapcpp2_version}'): "
                      "the generated code must match the installed gSOAP runtime")
endif()

# Flags that every unit including stdsoap2.h must share with the runtime.
set(RYX_GSOAP_CFLAGS ${GSOAP_CFLAGS})

# ryx_gsoap_generate(<out-var> INPUT <header> FLAGS <soapcpp2 flags...>
#                    OUTPUTS <file names...>)
#
# Copies <header> (relative to the current source directory) into the build
# tree with @RYX_SERVICE_HOST@ substituted, then runs soapcpp2 there on its
# relative name, so no machine path ends up in the generated files. Sets
# <out-var> to the generated files' full paths, in the order of OUTPUTS.
function(ryx_gsoap_generate out_var)
  cmake_parse_arguments(ARG "" "INPUT" "FLAGS;OUTPUTS" ${ARGN})
  get_filename_component(input_name ${ARG_INPUT} NAME)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/gsoap)
  set(gen ${work}/gen)
  file(MAKE_DIRECTORY ${gen})
  configure_file(${ARG_INPUT} ${work}/${input_name} @ONLY)
  set(outputs)
  foreach(f IN LISTS ARG_OUTPUTS)
    list(APPEND outputs ${gen}/${f})
  endforeach()
  list(JOIN ARG_FLAGS " " flags)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND sh -c "${SOAPCPP2} ${flags} -d gen ${input_name} >soapcpp2.log 2>&1 || { cat soapcpp2.log; exit 1; }"
    WORKING_DIRECTORY ${work}
    DEPENDS ${work}/${input_name} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_INPUT}
    COMMENT "Generating SOAP bindings from ${ARG_INPUT}"
    VERBATIM)
  foreach(f IN LISTS outputs)
    if(f MATCHES "\\.(cpp|cc)$")
      set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "-w")
    endif()
  endforeach()
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
