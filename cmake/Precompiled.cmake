# Precompiled headers: the Qt, standard and test headers nearly every source includes, parsed
# once instead of once per source (most of a source's compile time was these). Three small host
# targets compile them, one per kind; every target of that kind reuses its host's header, so a
# build makes three of them rather than one per target.
include_guard(GLOBAL)

set(TOLM_PCH_GUI
  <algorithm> <array> <cmath> <cstdint> <expected> <functional> <limits> <memory> <mutex> <optional>
  <ostream> <utility> <variant> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QPointer> <QSet>
  <QString> <QStringList> <QStringView> <QTimer> <QUrl>
  <QColor> <QFont> <QFontMetricsF> <QImage> <QPainter> <QPainterPath> <QRectF> <QTextLayout>)
set(TOLM_PCH_WIDGETS ${TOLM_PCH_GUI}
  <QAction> <QApplication> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QScrollBar>
  <QTextBlock> <QTextCursor> <QTextDocument> <QTextEdit> <QVBoxLayout> <QWidget>)
set(TOLM_PCH_TESTS ${TOLM_PCH_WIDGETS}
  <gtest/gtest.h> <gmock/gmock.h> <QSignalSpy> <QTemporaryDir> <QTest>)

# The test bodies are optimised lightly, which compiles them a fifth faster; the code under test
# is built as the application is.
set(TOLM_TEST_COMPILE_OPTIONS -O1)
# A library's sources are compiled eight to a unit: the headers and templates they share are then
# loaded and instantiated once per unit instead of once per source, which is most of a source's
# cost on a small machine. So file-local names differ between a library's sources.
set(TOLM_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library sources compiled per unit (1: one unit per source)")
function(tolm_unity target batch)
  if(batch GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # A unit includes its sources, so GCC takes a source's types as a header's and warns when
    # they hold a type of the source's anonymous namespace; no header is involved.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

set(_host_source ${CMAKE_BINARY_DIR}/precompiled-host.cpp)
if(NOT EXISTS ${_host_source})
  file(WRITE ${_host_source} "// Compiles only the precompiled header of its kind.\n")
endif()
# A header is used only where the flags that shape it (optimisation, PIC, the Qt modules' macros
# it reads) are the host's, so each host links what every target of its kind links.
add_library(TolmPrecompiledGui OBJECT EXCLUDE_FROM_ALL ${_host_source})
target_link_libraries(TolmPrecompiledGui PRIVATE Qt6::Core Qt6::Gui Qt6::Concurrent)
target_precompile_headers(TolmPrecompiledGui PRIVATE ${TOLM_PCH_GUI})
add_library(TolmPrecompiledWidgets OBJECT EXCLUDE_FROM_ALL ${_host_source})
target_link_libraries(TolmPrecompiledWidgets PRIVATE Qt6::Widgets Qt6::Concurrent)
target_precompile_headers(TolmPrecompiledWidgets PRIVATE ${TOLM_PCH_WIDGETS})

# tolm_precompile(target gui|widgets)
function(tolm_precompile target kind)
  string(TOUPPER ${kind} kind)
  if(kind STREQUAL "GUI")
    target_precompile_headers(${target} REUSE_FROM TolmPrecompiledGui)
  else()
    target_precompile_headers(${target} REUSE_FROM TolmPrecompiledWidgets)
  endif()
endfunction()

# A test program's sources are compiled eight to a unit too. File-local names differ between a
# program's sources. The units are made here rather than by CMake, whose units link in the
# reverse of their order: GoogleTest registers tests as their objects are linked, so these keep
# the sources' order, and with it the order tests run in and the shards CTest runs them in.
set(TOLM_TEST_UNITY_BATCH 8 CACHE STRING "Test sources compiled per unit (1: one unit per source)")

# Called once the whole tree is read, when no source is added to or taken from the program.
function(tolm_test_units target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  list(FILTER sources INCLUDE REGEX "^[^$].*\\.cpp$") # not the objects of other targets
  list(LENGTH sources total)
  set(units "")
  set(content "")
  set(index 0)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY HEADER_FILE_ONLY ON)
    string(APPEND content "#include \"${source}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR filled "${index} % ${TOLM_TEST_UNITY_BATCH}")
    if(filled EQUAL 0 OR index EQUAL total)
      list(LENGTH units number)
      set(unit ${binary_dir}/${target}_units/unit_${number}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${content}" @ONLY)
      list(APPEND units ${unit})
      set(content "")
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${units})
  # A unit includes its sources, so GCC takes a source's types as a header's and warns when they
  # hold a type of the source's anonymous namespace; no header is involved.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# tolm_test_sources(target): a test program's own sources.
function(tolm_test_sources target)
  if(NOT TARGET TolmPrecompiledTests)
    add_library(TolmPrecompiledTests OBJECT EXCLUDE_FROM_ALL ${_host_source})
    target_link_libraries(TolmPrecompiledTests PRIVATE TolmTestMain Qt6::Concurrent)
    target_compile_options(TolmPrecompiledTests PRIVATE ${TOLM_TEST_COMPILE_OPTIONS})
    target_precompile_headers(TolmPrecompiledTests PRIVATE ${TOLM_PCH_TESTS})
  endif()
  target_precompile_headers(${target} REUSE_FROM TolmPrecompiledTests)
  target_compile_options(${target} PRIVATE ${TOLM_TEST_COMPILE_OPTIONS})
  if(TOLM_TEST_UNITY_BATCH GREATER 1)
    # A deferred call reads its arguments when it runs, so the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL tolm_test_units [[${target}]])")
  endif()
endfunction()
