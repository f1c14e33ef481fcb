# One static library per room of src/. Every .cpp and .h of the folder (not sub-folders) belongs to it,
# so adding a file never means editing a shared list.
function(kx_room name)
  cmake_parse_arguments(R "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_src})
  # Each room publishes only its own folder: build/include/<library>/<room> links to src/<room>, so
  # "#include "<room>/x.h"" works in a room that links that room's library (directly or through its
  # dependencies) and fails to build anywhere else.
  get_filename_component(_room ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(_inc ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${_inc})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${_inc}/${_room} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${_inc})
  target_link_libraries(${name} PUBLIC kx_forms ${R_DEPS})
endfunction()

# One test program per folder of tests/; each GoogleTest case is a CTest test. Each case then runs in a
# process of its own, so a case that leaves process-wide state behind (hooks, globals, settings) would
# never show: one more test, <program>.shuffled (label "shuffled"), runs the whole program in one process
# with its cases in a new random order each run (the seed is printed, --gtest_random_seed repeats it).
# It is the longest test of the run, so it is started first. A case gets ten minutes: the long random
# ledger sequences run for minutes on a loaded machine.
function(kx_test_room name)
  cmake_parse_arguments(R "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE kx_testsupport ${R_DEPS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  add_test(NAME ${name}.shuffled COMMAND ${name} --gtest_shuffle --gtest_brief=1)
  set_tests_properties(${name}.shuffled PROPERTIES
    LABELS shuffled ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1500 COST 100000)
endfunction()
