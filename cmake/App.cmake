# The application executable: Apps/Tolm/main over the TolmLib module, and its desktop entry
# (Markdown and plain-text files, "Exec=tolm %F") beside the resource bundle in share/.
if(NOT TARGET TolmLib)
  return()
endif()
add_executable(tolm ${CMAKE_SOURCE_DIR}/Apps/Tolm/main/main.cpp)
target_link_libraries(tolm PRIVATE TolmLib)
target_compile_definitions(tolm PRIVATE TOLM_VERSION="${PROJECT_VERSION}")
set_target_properties(tolm PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
if(TARGET ResourceBundle)
  add_dependencies(tolm ResourceBundle)
endif()

set(TOLM_DESKTOP_FILE ${CMAKE_BINARY_DIR}/share/applications/tolm.desktop)
configure_file(${CMAKE_SOURCE_DIR}/Apps/Tolm/main/tolm.desktop.in ${TOLM_DESKTOP_FILE} @ONLY)

include(GNUInstallDirs)
install(TARGETS tolm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TOLM_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Tests start the built application.
if(TARGET TolmLibTests)
  add_dependencies(TolmLibTests tolm)
endif()
