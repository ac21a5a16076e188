# The diagram face: DejaVu Sans, regular and bold, copied into the resource bundle's Fonts
# folder, where MermaidReading registers it. Include once from the top-level CMakeLists.txt.
include_guard(GLOBAL)

set(TOLM_DIAGRAM_FONT_SOURCE /usr/share/fonts/truetype/dejavu CACHE PATH
    "Folder holding DejaVuSans.ttf and DejaVuSans-Bold.ttf (Debian fonts-dejavu-core)")

include(${CMAKE_CURRENT_LIST_DIR}/BundleCopy.cmake)

# Deferred to the end of the top-level directory, so the bundle folder and the module targets
# exist whichever point this file is included from.
function(tolm_bundle_diagram_fonts)
  tolm_bundle_copy(DiagramFonts Fonts "Bundling the diagram fonts" MermaidReading
    ${TOLM_DIAGRAM_FONT_SOURCE}/DejaVuSans.ttf ${TOLM_DIAGRAM_FONT_SOURCE}/DejaVuSans-Bold.ttf)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tolm_bundle_diagram_fonts)
