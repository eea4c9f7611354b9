# otg_add_trajectory_module(<name> HEADER <header> CLASS <class>
#                           CLASS_NAME <text> [LOGS_FAILED_CREATION]
#                           SOURCES <files...> [TEST_LIBS <libs...>])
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
# HEADER, CLASS and CLASS_NAME name the module's compound (its header, its
# class, the class name it registers); LOGS_FAILED_CREATION is set when its
# descriptor reports a failed allocation itself. The process build's tests
# (process_host) take them from <name>_otg_process (properties
# OTG_MODULE_HEADER, OTG_MODULE_CLASS, OTG_MODULE_CLASSNAME,
# OTG_MODULE_LOGS_FAILED_CREATION) for every module the global property
# OTG_TRAJECTORY_MODULES lists.
function(otg_add_trajectory_module name)
  cmake_parse_arguments(ARG "LOGS_FAILED_CREATION" "HEADER;CLASS;CLASS_NAME" "SOURCES;TEST_LIBS" ${ARGN})
  foreach(required HEADER CLASS CLASS_NAME SOURCES)
    if(NOT ARG_${required})
      message(FATAL_ERROR "otg_add_trajectory_module(${name}): ${required} missing")
    endif()
  endforeach()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})

  add_library(${name}otg-kernel MODULE ${ARG_SOURCES})
  target_include_directories(${name}otg-kernel PRIVATE ${dir})
  target_link_libraries(${name}otg-kernel PRIVATE otg_core_kernel otg_devices)
  set_target_properties(${name}otg-kernel PROPERTIES PREFIX "")

  add_library(${name}_otg_process OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_otg_process PUBLIC ${dir})
  target_compile_definitions(${name}_otg_process PUBLIC LM_PROCESS_BUILD)
  target_link_libraries(${name}_otg_process PUBLIC otg_core_process otg_devices process_registration)
  if(ARG_LOGS_FAILED_CREATION)
    set(logs_failed_creation 1)
  else()
    set(logs_failed_creation 0)
  endif()
  set_target_properties(${name}_otg_process PROPERTIES OTG_MODULE_HEADER ${ARG_HEADER} OTG_MODULE_CLASS ${ARG_CLASS}
                        OTG_MODULE_CLASSNAME ${ARG_CLASS_NAME} OTG_MODULE_LOGS_FAILED_CREATION ${logs_failed_creation})
  set_property(GLOBAL APPEND PROPERTY OTG_TRAJECTORY_MODULES ${name})
  add_executable(${name}otg-process)
  target_link_libraries(${name}otg-process PRIVATE ${name}_otg_process process_host)

  add_library(${name}_otg OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_otg PUBLIC ${dir})
  target_link_libraries(${name}_otg PUBLIC otg_core otg_devices)

  if(EXISTS ${dir}/tests)
    otg_add_gtests(LIBS ${name}_otg ${ARG_TEST_LIBS})
  endif()
endfunction()
