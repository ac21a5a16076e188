# Every module above the platform layer, lowest layer first. A module whose
# folder does not exist yet is skipped.
# Folder of the modules shared by the application and its preview program.
set(TOLM_SHARED_DIR Shared)
tolm_module(MarkdownSyntax ${TOLM_SHARED_DIR}/MarkdownSyntax
  DEPS Platform)
tolm_module(WritingAids ${TOLM_SHARED_DIR}/WritingAids
  DEPS Platform)
tolm_module(VarneCore Apps/Varne/VarneCore
  DEPS Platform MarkdownSyntax PkgConfig::CMARKGFM PkgConfig::SQLITE Qt6::Gui)
tolm_module(MarkdownRichContent ${TOLM_SHARED_DIR}/MarkdownRichContent
  DEPS Platform VarneCore MarkdownSyntax)
tolm_module(Themes ${TOLM_SHARED_DIR}/Themes
  DEPS Platform Qt6::Gui Qt6::DBus)
tolm_module(SpecialCharacterKit ${TOLM_SHARED_DIR}/SpecialCharacterKit
  DEPS Platform Qt6::Core)
tolm_module(UIComponents ${TOLM_SHARED_DIR}/UIComponents
  DEPS Platform Themes SpecialCharacterKit Qt6::Widgets PkgConfig::XKBCOMMON)
tolm_module(MermaidReading ${TOLM_SHARED_DIR}/MermaidReading
  DEPS Platform MarkdownSyntax Qt6::Gui Qt6::Svg ZLIB::ZLIB)
tolm_module(MathReading ${TOLM_SHARED_DIR}/MathReading
  DEPS Platform MarkdownSyntax Qt6::Gui PkgConfig::HARFBUZZ)
tolm_module(MarkdownReading ${TOLM_SHARED_DIR}/MarkdownReading
  DEPS Platform VarneCore MarkdownRichContent Themes MermaidReading MathReading Qt6::Widgets)
tolm_module(VarneEditorKit Apps/Varne/VarneEditorKit
  DEPS Platform VarneCore MarkdownRichContent Themes UIComponents WritingAids Qt6::Widgets PkgConfig::LIBXML2)
tolm_module(Updates ${TOLM_SHARED_DIR}/Updates
  DEPS Platform Qt6::Network)
tolm_module(TolmLib Apps/Tolm
  DEPS Platform WritingAids VarneCore Themes UIComponents VarneEditorKit MermaidReading MarkdownReading MathReading Updates Qt6::Widgets Qt6::Network Qt6::PrintSupport)
# Where the application looks for updates: build settings, https only. Without a feed the
# application never checks by itself; updates come from the system's package manager.
set(TOLM_UPDATE_FEED_URL "" CACHE STRING "The update feed (JSON) of the application; empty for none")
set(TOLM_PRODUCT_PAGE_URL "" CACHE STRING "The product page offered when the feed names no download")
foreach(address TOLM_UPDATE_FEED_URL TOLM_PRODUCT_PAGE_URL)
  if(NOT "${${address}}" STREQUAL "" AND NOT ${address} MATCHES "^https://[^/]+")
    message(FATAL_ERROR "${address} must be an https address, not \"${${address}}\"")
  endif()
endforeach()
if(TARGET TolmLib)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/Apps/Tolm/TolmUpdates.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    TOLM_UPDATE_FEED_URL="${TOLM_UPDATE_FEED_URL}" TOLM_PRODUCT_PAGE_URL="${TOLM_PRODUCT_PAGE_URL}")
endif()
tolm_module(TolmQuickLook Apps/TolmQuickLook
  DEPS Platform VarneCore MarkdownSyntax MermaidReading MarkdownReading MathReading Qt6::Gui)
# The editor kit's attribute dump prints values for the editor host's tests too; the formula and
# footnote tests compare the application's outputs with the preview program's.
if(TARGET TolmLibTests)
  target_link_libraries(TolmLibTests PRIVATE TolmQuickLook)
  target_sources(TolmLibTests PRIVATE ${CMAKE_SOURCE_DIR}/Apps/Varne/VarneEditorKit/tests/AttributeDump.cpp)
  target_include_directories(TolmLibTests PRIVATE ${CMAKE_SOURCE_DIR}/Apps/Varne/VarneEditorKit/tests)
  target_link_libraries(TolmLibTests PRIVATE WriterTyping)
endif()
