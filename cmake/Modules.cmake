# Every module above the platform layer, each after the modules it uses; tools/floors says
# which floor each folder stands on.
tolm_module(MarkdownSyntax 2-markdown/MarkdownSyntax
  DEPS Platform)
tolm_module(WritingAids 2-markdown/WritingAids
  DEPS Platform)
tolm_module(VarneCore 2-markdown/VarneCore SHARDS 3
  DEPS Platform MarkdownSyntax PkgConfig::CMARKGFM Qt6::Gui)
tolm_module(MarkdownRichContent 2-markdown/MarkdownRichContent
  DEPS Platform VarneCore MarkdownSyntax)
tolm_module(Themes 1-platform/Themes
  DEPS Platform Qt6::Gui Qt6::DBus)
tolm_module(SpecialCharacterKit 3-editor/SpecialCharacterKit
  DEPS Platform Qt6::Core)
tolm_module(UIComponents 3-editor/UIComponents
  DEPS Platform Themes Qt6::Widgets PkgConfig::XKBCOMMON)
# The interface kit's gallery parts (settings, toolbar, inspector and pickers, the welcome window)
# and the special-characters panel: library code only tolm-kit shows, which the application does
# not link. 3-editor/InterfaceKit, by folder:
#   Shared/            what the parts share: the controls' starting values, bindings, host views, system colours, animated changes, the shared design's looks
#   Input/             keys and clicks: shortcut keys by place, the secondary-click catcher, the keyboard walk
#   Toolbar/           the toolbar: composition and composer, glyph metrics and swatch icons, icon and text buttons, zoom controls
#   Window/            the kit window and its title bar, window accessor, traffic-light dimming, visual-effect background, undo box, status bar, empty state, save-panel format
#   Pickers/           pop-ups with the toolbar face: paragraph style, font family, variant and size; colour well, highlight colour, toolbar colour button
#   Settings/          the settings window: scale and pane, tiles and theme pictures, stepper, sidebar and window chrome, tree view, split column, hover highlight
#   Inspector/         the inspector: card, mock controls, group box and rows, length input, accordion and panel
#   Welcome/           the two-column welcome window and its recent-item texts
#   SpecialCharacters/ the special-characters panel: controller, view, tiles, insertion into the target's text view
tolm_module(InterfaceKit 3-editor/InterfaceKit
  DEPS Platform Themes UIComponents SpecialCharacterKit Qt6::Widgets PkgConfig::XKBCOMMON)
tolm_module(MermaidReading 4-reading/MermaidReading SHARDS 2
  DEPS Platform MarkdownSyntax Qt6::Gui Qt6::Svg ZLIB::ZLIB)
tolm_module(MathReading 4-reading/MathReading
  DEPS Platform MarkdownSyntax Qt6::Gui PkgConfig::HARFBUZZ)
tolm_module(MarkdownReading 4-reading/MarkdownReading
  DEPS Platform VarneCore MarkdownRichContent Themes MermaidReading MathReading Qt6::Widgets ZLIB::ZLIB)
# The notes library (vault, search, links and graphs): the varne tool's, which the application
# does not link.
tolm_module(VarneNotes 5-notes/VarneNotes SHARDS 2
  DEPS Platform VarneCore PkgConfig::SQLITE Qt6::Gui)
# 3-editor/VarneEditorKit, by folder:
#   Attributes/  the attribute store, the custom attribute keys and their table-row value: the channel between styling, layout and views
#   BlockImages/ pictures in place of formulas, diagrams and embeds, their cache, and the formula sheet
#   Find/        find and replace: session, bar, bar host, match highlights
#   Focus/       focus mode: chrome fade and row, window fit, focus painter, typewriter scrolling
#   Formatting/  formatting controls: bar pieces, link sheet, style and colour pickers, insert menu, menu state
#   Layout/      the editor's text layout: layout manager (settings, cache, runs, lines, pieces, geometry, painting, decorations), marker delegate, inline boxes, caret metrics
#   RichText/    rich copy and paste: Markdown as rich text, RTF reader and writer, Read mode rich copy
#   Spelling/    spell checking: the system's dictionary, the words a check reads, the marks; the system word list
#   Styling/     the styling pass: highlighter, styling scope, block typography, book paragraphs, headings, faces
#   Tables/      pipe tables: grid, row geometry, chrome, size picker, typing
#   TextView/    the shared edit road: text edit and input, caret, context menu, accessibility, gutter, folding, geometry
#   Vim/         vim keys: engine and controller
#   WritingAids/ writing aids in the editor: marks, palette, hover card; the word-goal ring and controls
#   WritingView/ the rich writing view: MarkdownWritingView, WritingTextView, completion, source ranges, undo
tolm_module(VarneEditorKit 3-editor/VarneEditorKit SHARDS 3
  DEPS Platform VarneCore MarkdownRichContent Themes UIComponents WritingAids Qt6::Widgets PkgConfig::LIBXML2
    Enchant)
tolm_module(Updates 1-platform/Updates
  DEPS Platform Qt6::Network)
# 6-apps/Tolm, by folder:
#   App/         the application: entry, launch, welcome, document window, menu bar and commands, export, updates, review
#   Controls/    drawn controls the windows share: drawn button, switch, motion curves, value bindings
#   Editor/      the Write and Source editor: coordinator, text view and its commands, slash menu, format bar, writing aids and modes
#   Files/       documents and their files: document object and controller, file state, outside changes, conflicts, saving, rename
#   Preferences/ the writer's stored choices as values: theme, faces, type sizes, measure, caret, launch behaviour
#   Reading/     Read mode: reading view, blocks and page, outline, diagrams, pictures, details, front matter, links
#   Settings/    the settings window: store, panes, controls, sample page, writing-aids tab
#   Window/      a document window's content: root view, title/focus/status bars, chrome, popovers, panels, mode switch, goals
tolm_module(TolmLib 6-apps/Tolm SHARDS 6
  DEPS Platform WritingAids VarneCore Themes UIComponents VarneEditorKit MermaidReading MarkdownReading MathReading Updates Qt6::Widgets Qt6::Network Qt6::PrintSupport
  # The settings tests walk every pane with the kit's keyboard walk.
  TEST_DEPS InterfaceKit)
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
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/6-apps/Tolm/App/TolmUpdates.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    TOLM_UPDATE_FEED_URL="${TOLM_UPDATE_FEED_URL}" TOLM_PRODUCT_PAGE_URL="${TOLM_PRODUCT_PAGE_URL}")
endif()
tolm_module(TolmPreview 6-apps/tolm-preview SHARDS 2
  DEPS Platform VarneCore MarkdownSyntax MermaidReading MarkdownReading MathReading Qt6::Gui)
# The editor kit's attribute dump prints values for the editor host's tests too; the formula and
# footnote tests compare the application's outputs with the preview program's.
if(TARGET TolmLibTests)
  target_link_libraries(TolmLibTests PRIVATE TolmPreview)
  # The dump is compiled once, with the editor kit's tests, and linked into both.
  set(_dump ${CMAKE_SOURCE_DIR}/3-editor/VarneEditorKit/tests/AttributeDump.cpp)
  get_target_property(_kit_tests VarneEditorKitTests SOURCES)
  list(REMOVE_ITEM _kit_tests ${_dump})
  set_property(TARGET VarneEditorKitTests PROPERTY SOURCES ${_kit_tests})
  add_library(AttributeDump OBJECT ${_dump})
  target_link_libraries(AttributeDump PUBLIC VarneEditorKit TolmTestMain)
  target_sources(VarneEditorKitTests PRIVATE $<TARGET_OBJECTS:AttributeDump>)
  target_sources(TolmLibTests PRIVATE $<TARGET_OBJECTS:AttributeDump>)
  target_include_directories(TolmLibTests PRIVATE ${CMAKE_SOURCE_DIR}/3-editor/VarneEditorKit/tests
                             ${CMAKE_SOURCE_DIR}/2-markdown/VarneCore/tests)
  target_link_libraries(TolmLibTests PRIVATE WriterTyping)
endif()
