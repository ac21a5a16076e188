# Fonts the application ships in its resource bundle's "Fonts" folder: free TrueType stand-ins
# for the typefaces other platforms have built in (Debian packages, see scripts/install-deps).
#   charter → Charis SIL (fonts-sil-charis)      iowan → EB Garamond 12 (fonts-ebgaramond-extra)
#   avenir  → Manrope (fonts-manrope)            duo   → JetBrains Mono (fonts-jetbrains-mono)
#   mono    → DejaVu Sans Mono, all four styles (fonts-dejavu-core and fonts-dejavu-extra)
set(TOLM_BUNDLED_FONTS
  /usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf
  /usr/share/fonts/truetype/charis/CharisSIL-Italic.ttf
  /usr/share/fonts/truetype/charis/CharisSIL-Bold.ttf
  /usr/share/fonts/truetype/charis/CharisSIL-BoldItalic.ttf
  /usr/share/fonts/truetype/ebgaramond/EBGaramond12-Regular.ttf
  /usr/share/fonts/truetype/ebgaramond/EBGaramond12-Italic.ttf
  /usr/share/fonts/truetype/ebgaramond/EBGaramond12-Bold.ttf
  /usr/share/fonts/truetype/manrope/Manrope-Regular.ttf
  /usr/share/fonts/truetype/manrope/Manrope-Medium.ttf
  /usr/share/fonts/truetype/manrope/Manrope-SemiBold.ttf
  /usr/share/fonts/truetype/manrope/Manrope-Bold.ttf
  /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf
  /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Italic.ttf
  /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf
  /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-BoldItalic.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf)
# Their licences travel with them (not ".ttf", so never registered).
set(TOLM_BUNDLED_FONT_LICENCES
  "/usr/share/doc/fonts-sil-charis/copyright|CharisSIL.copyright"
  "/usr/share/doc/fonts-ebgaramond-extra/copyright|EBGaramond.copyright"
  "/usr/share/doc/fonts-manrope/copyright|Manrope.copyright"
  "/usr/share/doc/fonts-jetbrains-mono/copyright|JetBrainsMono.copyright"
  "/usr/share/doc/fonts-dejavu-core/copyright|DejaVu.copyright")

set(_fonts_dir ${TOLM_BUNDLE_DIR}/Fonts)
set(_font_outputs)
set(_font_commands)
foreach(_font ${TOLM_BUNDLED_FONTS})
  if(EXISTS ${_font})
    get_filename_component(_name ${_font} NAME)
    list(APPEND _font_outputs ${_fonts_dir}/${_name})
    add_custom_command(OUTPUT ${_fonts_dir}/${_name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_fonts_dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_font} ${_fonts_dir}/${_name}
      DEPENDS ${_font} VERBATIM)
  else()
    message(WARNING "Shipped font ${_font} is missing: run scripts/install-deps")
  endif()
endforeach()
foreach(_entry ${TOLM_BUNDLED_FONT_LICENCES})
  string(REPLACE "|" ";" _pair "${_entry}")
  list(GET _pair 0 _source)
  list(GET _pair 1 _name)
  if(EXISTS ${_source})
    list(APPEND _font_outputs ${_fonts_dir}/${_name})
    add_custom_command(OUTPUT ${_fonts_dir}/${_name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_fonts_dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_source} ${_fonts_dir}/${_name}
      DEPENDS ${_source} VERBATIM)
  endif()
endforeach()

add_custom_target(BundledFontFiles DEPENDS ${_font_outputs})
add_dependencies(ResourceBundle BundledFontFiles)
# Tests of the typefaces read the fonts from the build tree's bundle.
foreach(_tests UIComponentsTests TolmLibTests VarneEditorKitTests)
  if(TARGET ${_tests})
    add_dependencies(${_tests} BundledFontFiles)
  endif()
endforeach()
