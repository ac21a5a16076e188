# The font world of every test binary: a fontconfig configuration of our own, set by the shared
# test main through FONTCONFIG_FILE. It lists only the fonts we bundle (the resource bundle's
# "Fonts" folder) or install through scripts/install-deps (DejaVu from fonts-dejavu-core), and
# names the generic families explicitly, so no font the machine happens to have, or lack,
# changes what a test sees.
include_guard(GLOBAL)

set(TOLM_TEST_FONTS_DIR ${CMAKE_BINARY_DIR}/test-fonts)
# fonts-dejavu-core only: its folder may also hold fonts-dejavu-extra's faces, so the files are
# copied one by one rather than the folder listed.
set(TOLM_TEST_SYSTEM_FONTS
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf)

file(MAKE_DIRECTORY ${TOLM_TEST_FONTS_DIR}/fonts ${TOLM_TEST_FONTS_DIR}/cache)
foreach(_font ${TOLM_TEST_SYSTEM_FONTS})
  if(EXISTS ${_font})
    get_filename_component(_name ${_font} NAME)
    configure_file(${_font} ${TOLM_TEST_FONTS_DIR}/fonts/${_name} COPYONLY)
  else()
    message(WARNING "Test font ${_font} is missing: run scripts/install-deps")
  endif()
endforeach()

set(TOLM_TEST_BUNDLED_FONTS_DIR ${TOLM_BUNDLE_DIR}/Fonts)
configure_file(${CMAKE_CURRENT_LIST_DIR}/test-fonts.conf.in ${TOLM_TEST_FONTS_DIR}/fonts.conf @ONLY)
set(TOLM_TEST_FONTCONFIG_FILE ${TOLM_TEST_FONTS_DIR}/fonts.conf)
