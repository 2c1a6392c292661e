# ryx_write_layer_links()
#
# Writes layer_links.txt into the build tree at generate time: one line per
# target of the project, with its source folder, its sources and its direct
# links (LINK_LIBRARIES, then INTERFACE_LINK_LIBRARIES), tab-separated, lists
# separated by ';'. The properties are evaluated in each target's own context,
# so a link made through a variable or a generator expression appears as the
# configured build has it. scripts/check_layers.py --build
# reads the file. Call it once, at the end of the top-level list file.
function(ryx_write_layer_links)
  _ryx_layer_targets(${CMAKE_SOURCE_DIR} targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY" OR type STREQUAL "GLOBAL_TARGET")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    set(sources "$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},SOURCES>>")
    set(links "$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},LINK_LIBRARIES>>")
    set(interface
      "$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>>")
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(links "")
    endif()
    string(APPEND lines
      "${target}\t${dir}\t${sources}\t${links}\t${interface}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layer_links.txt CONTENT "${lines}")
endfunction()

# The targets defined in |dir| and the folders below it.
function(_ryx_layer_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _ryx_layer_targets(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
