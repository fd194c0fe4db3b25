# What every subsystem's sources see: the exported declarations and the
# internal headers, which are included by folder ("files/CQmBuffFile.h").
add_library(qm_internal_headers INTERFACE)
target_include_directories(qm_internal_headers INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})

# One OBJECT library per subsystem folder, made of every source in it.
# qm_add_subsystem(<name> [DEPENDS <target>...]) is called from the folder's
# own CMakeLists.txt and names what the folder needs; the libraries that link
# the subsystem inherit those needs.
function(qm_add_subsystem name)
  cmake_parse_arguments(arg "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(qm_${name} OBJECT ${sources})
  target_link_libraries(qm_${name} PUBLIC qm_internal_headers ${arg_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY QM_SUBSYSTEM_TARGETS qm_${name})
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
  gtest_discover_tests(${name}_tests
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${QM_TEST_ENVIRONMENT}")
endfunction()
