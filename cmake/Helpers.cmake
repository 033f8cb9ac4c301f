# updatepatch_library(NAME SOURCES ... DEPS ...): a static library rooted at the project
# top, so that headers are included as "folder/Header.h".
function(updatepatch_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY UPDATEPATCH_LIBRARIES ${name})
endfunction()

# updatepatch_tests(NAME SOURCES ... DEPS ...): one GoogleTest executable registered with ctest.
function(updatepatch_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT
                       "UPDATEPATCH_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
