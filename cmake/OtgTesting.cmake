# Every test program is made and registered through otg_add_gtest, so that
# all of them carry the same labels and time-outs and
# `ctest --test-dir build/<folder>` runs one folder's tests.
#
# The folder of a CMakeLists is the directory that holds its tests: for a
# list in tests/ or below, the directory above the first tests/, otherwise
# its own directory. Programs are named <folder>_<name> and labelled
# <folder>; *_long_test programs hold the long property suites and are
# labelled "long" instead (Release only).

function(otg_test_folder out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests(/.*)?$" "" rel "${rel}")
  get_filename_component(folder "${rel}" NAME)
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# otg_add_gtest(<name> SOURCES <files...> [LIBS <libs...>] [INCLUDES <dirs...>]
#               [TEST_PREFIX <prefix>] [OWN_MAIN])
# One GoogleTest program <folder>_<name> from SOURCES, linked with LIBS (an
# object library among them brings its objects: test support compiled once
# and shared by several programs); its cases are registered with CTest at
# test time, their names preceded by TEST_PREFIX. OWN_MAIN: the program
# defines main itself.
function(otg_add_gtest name)
  cmake_parse_arguments(ARG "OWN_MAIN" "TEST_PREFIX" "SOURCES;LIBS;INCLUDES" ${ARGN})
  otg_test_folder(folder)
  set(target ${folder}_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest Threads::Threads)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  # One label each: a list would be split into separate property arguments.
  if(name MATCHES "_long_test$")
    set(label long)
  else()
    set(label ${folder})
  endif()
  set(prefix)
  if(ARG_TEST_PREFIX)
    set(prefix TEST_PREFIX ${ARG_TEST_PREFIX})
  endif()
  gtest_discover_tests(${target} ${prefix} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS ${label} TIMEOUT 900)
endfunction()

# otg_add_gtests(LIBS <libs...> [SOURCES <files...>] [INCLUDES <dirs...>])
# Every tests/*_test.cpp of the folder becomes one program <folder>_<file>
# (otg_add_gtest). SOURCES (test support) are compiled once, into the object
# library <folder>_test_support that every program links.
function(otg_add_gtests)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;INCLUDES" ${ARGN})
  get_filename_component(dir_name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(dir_name STREQUAL "tests")
    set(testdir ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    set(testdir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  set(libs ${ARG_LIBS})
  if(ARG_SOURCES)
    otg_test_folder(folder)
    add_library(${folder}_test_support OBJECT ${ARG_SOURCES})
    target_include_directories(${folder}_test_support PUBLIC ${ARG_INCLUDES})
    target_link_libraries(${folder}_test_support PUBLIC ${ARG_LIBS} GTest::gtest)
    list(APPEND libs ${folder}_test_support)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${testdir}/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    otg_add_gtest(${name} SOURCES ${src} LIBS ${libs} INCLUDES ${ARG_INCLUDES})
  endforeach()
endfunction()
