# The diagram face: DejaVu Sans, regular and bold, copied into the resource bundle's Fonts
# folder, where MermaidReading registers it. Include once from the top-level CMakeLists.txt.
include_guard(GLOBAL)

set(TOLM_DIAGRAM_FONT_SOURCE /usr/share/fonts/truetype/dejavu CACHE PATH
    "Folder holding DejaVuSans.ttf and DejaVuSans-Bold.ttf (Debian fonts-dejavu-core)")

# Deferred to the end of the top-level directory, so the bundle folder and the module targets
# exist whichever point this file is included from.
function(tolm_bundle_diagram_fonts)
  if(NOT TOLM_BUNDLE_DIR)
    set(TOLM_BUNDLE_DIR ${CMAKE_BINARY_DIR}/share/tolm)
  endif()
  set(fonts ${TOLM_DIAGRAM_FONT_SOURCE}/DejaVuSans.ttf ${TOLM_DIAGRAM_FONT_SOURCE}/DejaVuSans-Bold.ttf)
  # A plain target (no OUTPUT rule), so another module bundling the same files cannot clash.
  add_custom_target(DiagramFonts ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLM_BUNDLE_DIR}/Fonts
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${fonts} ${TOLM_BUNDLE_DIR}/Fonts/
    COMMENT "Bundling the diagram fonts"
    VERBATIM)
  foreach(target MermaidReading)
    if(TARGET ${target})
      add_dependencies(${target} DiagramFonts)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tolm_bundle_diagram_fonts)
