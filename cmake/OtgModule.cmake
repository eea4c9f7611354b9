# otg_add_trajectory_module(<name> SOURCES <files...> [TEST_LIBS <libs...>])
# Builds the variants of the trajectory module <name> (joint, lin) from one
# list of sources, in the folder that calls it:
#   <name>otg-kernel    deliverable: the loadable module with the trajectory
#                       library, the module core's kernel variant (with trace
#                       recording) and the module; its static construction
#                       registers the module's class
#   <name>_otg_process  the module's objects for its process build: the
#                       core's process variant (no trace recording,
#                       libTrajectoryLib imported) and the process
#                       descriptor; a library of their own so that the
#                       registration test is built with them
#   <name>otg-process   deliverable: the program of those objects with the
#                       host's process main
#   <name>_otg          the module built into the tests (the core without
#                       trace recording, the static trajectory library);
#                       objects, so that every test program carries the
#                       module's registration
# Every tests/*_test.cpp of the folder becomes a test program linked with
# <name>_otg and TEST_LIBS (otg_add_gtests).
function(otg_add_trajectory_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;TEST_LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})

  add_library(${name}otg-kernel MODULE ${ARG_SOURCES})
  target_include_directories(${name}otg-kernel PRIVATE ${dir})
  target_link_libraries(${name}otg-kernel PRIVATE otg_core_kernel otg_devices)
  set_target_properties(${name}otg-kernel PROPERTIES PREFIX "")

  add_library(${name}_otg_process OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_otg_process PUBLIC ${dir})
  target_compile_definitions(${name}_otg_process PUBLIC LM_PROCESS_BUILD)
  target_link_libraries(${name}_otg_process PUBLIC otg_core_process otg_devices process_registration)
  add_executable(${name}otg-process)
  target_link_libraries(${name}otg-process PRIVATE ${name}_otg_process process_host)

  add_library(${name}_otg OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_otg PUBLIC ${dir})
  target_link_libraries(${name}_otg PUBLIC otg_core otg_devices)

  if(EXISTS ${dir}/tests)
    otg_add_gtests(LIBS ${name}_otg ${ARG_TEST_LIBS})
  endif()
endfunction()
