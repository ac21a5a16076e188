# The application executable: 6-apps/Tolm/main over the TolmLib module, and its desktop entry
# (Markdown and plain-text files, "Exec=tolm %F") beside the resource bundle in share/.
if(NOT TARGET TolmLib)
  return()
endif()
add_executable(tolm ${CMAKE_SOURCE_DIR}/6-apps/Tolm/main/main.cpp)
target_link_libraries(tolm PRIVATE TolmLib)
target_compile_definitions(tolm PRIVATE TOLM_VERSION="${PROJECT_VERSION}")
set_target_properties(tolm PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# Everything the application loads from its resource bundle, so building tolm alone is enough to run it.
foreach(part ResourceBundle WritingAidsLexicon)
  if(TARGET ${part})
    add_dependencies(tolm ${part})
  endif()
endforeach()

set(TOLM_DESKTOP_FILE ${CMAKE_BINARY_DIR}/share/applications/tolm.desktop)
configure_file(${CMAKE_SOURCE_DIR}/6-apps/Tolm/main/tolm.desktop.in ${TOLM_DESKTOP_FILE} @ONLY)

include(GNUInstallDirs)
install(TARGETS tolm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TOLM_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The resource bundle (fonts, math fonts, word lists), found as ../share/tolm beside bin/.
install(DIRECTORY ${TOLM_BUNDLE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tolm)

# An installed copy under a temporary prefix starts and draws with the fonts it carries.
add_test(NAME Install
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test ${CMAKE_SOURCE_DIR}/tests/install/check-install
    ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})

# A screen reader hears the outline's heading levels over AT-SPI, from the running window.
add_test(NAME screen-reader-outline
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test dbus-run-session --
    ${CMAKE_SOURCE_DIR}/tests/screen-reader/check-outline $<TARGET_FILE:tolm>
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})

# Tests start the built application.
if(TARGET TolmLibTests)
  add_dependencies(TolmLibTests tolm)
endif()
