# Copies files into a folder of the resource bundle under a plain target (no OUTPUT rule, so
# two bundles naming the same file cannot clash), built before the modules that load them.
include_guard(GLOBAL)

function(tolm_bundle_copy name folder comment modules)
  if(NOT TOLM_BUNDLE_DIR)
    set(TOLM_BUNDLE_DIR ${CMAKE_BINARY_DIR}/share/tolm)
  endif()
  add_custom_target(${name} ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLM_BUNDLE_DIR}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARGN} ${TOLM_BUNDLE_DIR}/${folder}/
    COMMENT "${comment}"
    VERBATIM)
  foreach(target IN LISTS modules)
    if(TARGET ${target})
      add_dependencies(${target} ${name})
    endif()
  endforeach()
endfunction()
