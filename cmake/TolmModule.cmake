# tolm_module(Name Folder [SHARDS n] DEPS libs...)
# A module is every .cpp under Folder (outside tests/) as one static library; its
# tests are every .cpp in a tests/ folder under Folder as one executable registered as Name.
# Headers are included by module folder name: "Platform/TextLines.h".
include(${CMAKE_CURRENT_LIST_DIR}/Precompiled.cmake)

function(tolm_module name folder)
  cmake_parse_arguments(M "" "SHARDS" "DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${folder})
  if(NOT EXISTS ${dir})
    message(FATAL_ERROR "Module ${name}: no folder ${folder}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  # Tests and the application's entry folder (main/) are not part of the library; matched below
  # the module's folder only, so folders above it do not count.
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" dir_pattern "${dir}")
  list(FILTER sources EXCLUDE REGEX "^${dir_pattern}/((.*/)?tests|main)/")
  add_library(${name} STATIC ${sources})
  tolm_unity(${name} ${TOLM_LIBRARY_UNITY_BATCH})
  get_filename_component(parent ${dir} DIRECTORY)
  target_include_directories(${name} PUBLIC ${parent})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  if(Qt6::Widgets IN_LIST M_DEPS)
    tolm_precompile(${name} widgets)
  else()
    tolm_precompile(${name} gui)
  endif()
  if(EXISTS ${dir}/resources.qrc)
    target_sources(${name} PRIVATE ${dir}/resources.qrc)
  endif()
  # Every tests/ folder under the module, so a subfolder's tests sit beside it; each such folder
  # is an include folder of the tests, whose helpers are included by bare name.
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER tests INCLUDE REGEX "^${dir_pattern}/(.*/)?tests/")
  if(tests)
    set(test_dirs "")
    foreach(test ${tests})
      string(REGEX REPLACE "^(.*/tests)/.*$" "\\1" test_dir "${test}")
      list(APPEND test_dirs ${test_dir})
    endforeach()
    list(REMOVE_DUPLICATES test_dirs)
    add_executable(${name}Tests ${tests})
    target_link_libraries(${name}Tests PRIVATE ${name} TolmTestMain ${M_TEST_DEPS})
    target_include_directories(${name}Tests PRIVATE ${test_dirs})
    tolm_test_sources(${name}Tests)
    tolm_add_gtest(${name} ${name}Tests "${M_SHARDS}")
  endif()
endfunction()

# tolm_add_gtest(Name Executable Shards): registers a GoogleTest executable with CTest. Most of a
# long suite's time is spent waiting on event loops and child processes, so a long one runs as
# Shards tests (Name.1, Name.2, …), each a share of its cases, which CTest runs side by side.
function(tolm_add_gtest name executable shards)
  if(NOT shards OR shards LESS 2)
    add_test(NAME ${name}
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test $<TARGET_FILE:${executable}>
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${name}.${number}
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test $<TARGET_FILE:${executable}>
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    # Long suites first, so a short one never holds the last core alone.
    set_tests_properties(${name}.${number} PROPERTIES TIMEOUT 900 COST ${shards}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
