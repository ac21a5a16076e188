# The math font: Latin Modern Math (Debian fonts-lmodern) and its licence, copied into the
# resource bundle's "MathFonts" folder, where MathReading loads it. Kept out of "Fonts" so the
# application does not register it as a writing face.
include_guard(GLOBAL)

set(TOLM_MATH_FONT /usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf CACHE FILEPATH
    "Latin Modern Math (Debian fonts-lmodern)")
set(TOLM_MATH_FONT_LICENCE /usr/share/texmf/doc/fonts/lm-math/GUST-FONT-LICENSE.txt)

include(${CMAKE_CURRENT_LIST_DIR}/BundleCopy.cmake)

function(tolm_bundle_math_font)
  if(NOT EXISTS ${TOLM_MATH_FONT})
    message(WARNING "The math font ${TOLM_MATH_FONT} is missing: run scripts/install-deps")
    return()
  endif()
  set(files ${TOLM_MATH_FONT})
  if(EXISTS ${TOLM_MATH_FONT_LICENCE})
    list(APPEND files ${TOLM_MATH_FONT_LICENCE})
  endif()
  tolm_bundle_copy(MathFonts MathFonts "Bundling the math font" MathReading ${files})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tolm_bundle_math_font)
