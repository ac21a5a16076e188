# The math font: Latin Modern Math (Debian fonts-lmodern) and its licence, copied into the
# resource bundle's "MathFonts" folder, where MathReading loads it. Kept out of "Fonts" so the
# application does not register it as a writing face.
include_guard(GLOBAL)

set(TOLM_MATH_FONT /usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf CACHE FILEPATH
    "Latin Modern Math (Debian fonts-lmodern)")
set(TOLM_MATH_FONT_LICENCE /usr/share/texmf/doc/fonts/lm-math/GUST-FONT-LICENSE.txt)

function(tolm_bundle_math_font)
  if(NOT TOLM_BUNDLE_DIR)
    set(TOLM_BUNDLE_DIR ${CMAKE_BINARY_DIR}/share/tolm)
  endif()
  if(NOT EXISTS ${TOLM_MATH_FONT})
    message(WARNING "The math font ${TOLM_MATH_FONT} is missing: run scripts/install-deps")
    return()
  endif()
  set(files ${TOLM_MATH_FONT})
  if(EXISTS ${TOLM_MATH_FONT_LICENCE})
    list(APPEND files ${TOLM_MATH_FONT_LICENCE})
  endif()
  add_custom_target(MathFonts ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLM_BUNDLE_DIR}/MathFonts
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${TOLM_BUNDLE_DIR}/MathFonts/
    COMMENT "Bundling the math font"
    VERBATIM)
  foreach(target MathReading)
    if(TARGET ${target})
      add_dependencies(${target} MathFonts)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tolm_bundle_math_font)
