# Adds every direct child directory of DIR (relative to the current source
# directory) that has a CMakeLists.txt, in sorted order, or DIR itself when it
# has one.
function(iqov_add_child_dirs dir)
  set(base ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(NOT IS_DIRECTORY ${base})
    return()
  endif()
  if(EXISTS ${base}/CMakeLists.txt)
    add_subdirectory(${base})
    return()
  endif()
  file(GLOB children RELATIVE ${base} ${base}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${base}/${child} AND EXISTS ${base}/${child}/CMakeLists.txt)
      add_subdirectory(${base}/${child})
    endif()
  endforeach()
endfunction()

# iqov_program(NAME SOURCES src... [LIBS lib...])
# A program, built into build/bin/.
function(iqov_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
endfunction()

# iqov_gtest(NAME SOURCES src... [LIBS lib...] [PROGRAMS prog...])
# A GoogleTest unit, registered with CTest test by test. PROGRAMS are built
# before the test, for whole-program tests that start them from build/bin/.
function(iqov_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} iqov_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_PROGRAMS)
    add_dependencies(${name} ${T_PROGRAMS})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    # Test discovery splits every property value at ";" (an escaped one too),
    # so ENVIRONMENT can carry one variable only: the second goes through
    # ENVIRONMENT_MODIFICATION.
    PROPERTIES ENVIRONMENT "IQOV_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
               ENVIRONMENT_MODIFICATION "IQOV_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
endfunction()

# iqov_benchmark(NAME SOURCES src... [LIBS lib...])
# A benchmark, built into build/bench/, with the work directory and ratio
# reporter of bench/support/.
function(iqov_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} iqov_bench_support benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
