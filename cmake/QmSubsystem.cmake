# One OBJECT library per subsystem folder, made of every source in it.
function(qm_add_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(qm_${name} OBJECT ${sources})
  target_include_directories(qm_${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
  target_compile_definitions(qm_${name} PRIVATE QM_BUILDING_LIBRARY)
  if(NOT name STREQUAL "kernel")
    target_include_directories(qm_${name} SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  endif()
  set(QM_OBJECT_LIBS ${QM_OBJECT_LIBS} qm_${name} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per subsystem: every test file in tests/<name>/.
# Each test is registered with the subsystem's name as prefix, so
# `ctest -R files` runs the files tests.
function(qm_add_test_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE QmKernelStatic qm_test_support GTest::gtest GTest::gtest_main)
  if(NOT name STREQUAL "kernel")
    target_include_directories(${name}_tests SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  endif()
  gtest_discover_tests(${name}_tests
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${QM_TEST_ENVIRONMENT}")
endfunction()
