# A module is one folder of src/: a static library of its .cpp files (tests and
# fuzz targets excepted) and, when it has *_test.cpp files, one test binary.
# Module libraries ship. Test support (fakes, fixtures, peers) lives in
# src/testing/ and is built only by corvane_test_support: a module refuses a
# source file that looks like test support and a dependency on a support library.
if(CORVANE_TESTS)
  enable_testing()
  if(WIN32)
    # Debian ships GoogleTest's sources; the cross build compiles them itself.
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(CORVANE_GTEST gtest gmock gtest_main)
  else()
    find_package(GTest REQUIRED)
    set(CORVANE_GTEST GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
endif()

# corvane_module(NAME DIR <dir> [DEPS libs...] [SOURCES extra...] [EXCLUDE files...]
#                [TEST_DEPS libs...] [TEST_EXCLUDE test files...])
function(corvane_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS;SOURCES;EXCLUDE;TEST_DEPS;TEST_EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${M_DIR}/*_test.cpp)
  file(GLOB fuzz CONFIGURE_DEPENDS ${M_DIR}/*_fuzz.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(fuzz)
    list(REMOVE_ITEM srcs ${fuzz})
  endif()
  foreach(ex IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  foreach(ex IN LISTS M_TEST_EXCLUDE)
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  list(APPEND srcs ${M_SOURCES})
  foreach(src IN LISTS srcs)
    corvane_refuse_test_support(${name} ${src})
  endforeach()
  get_property(support GLOBAL PROPERTY CORVANE_TEST_SUPPORT)
  foreach(dep IN LISTS M_DEPS)
    if(dep IN_LIST support OR dep MATCHES "testing")
      message(FATAL_ERROR "${name} ships and cannot depend on the test support library ${dep}")
    endif()
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  if(CORVANE_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${M_TEST_DEPS} ${CORVANE_GTEST})
    if(WIN32)
      target_link_options(${name}_test PRIVATE -static)
    endif()
    add_test(NAME ${name} COMMAND ${name}_test)
  endif()
endfunction()

# Fails the configuration when src, a source of the shipped library name, is
# test support: under a testing/ folder, or a fake_*, test_* or *_fakes file.
function(corvane_refuse_test_support name src)
  get_filename_component(file ${src} NAME)
  get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
  if(rel MATCHES "(^|/)testing/" OR file MATCHES "^(fake|test)_" OR file MATCHES "_fakes?\\.")
    message(FATAL_ERROR "${src} looks like test support and cannot go into the shipped library ${name}; "
                        "put it in src/testing/")
  endif()
endfunction()

# corvane_test_support(NAME sources...): a library of test support, built only
# with the tests and benchmarks, that no shipped module may link.
function(corvane_test_support name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  set_property(GLOBAL APPEND PROPERTY CORVANE_TEST_SUPPORT ${name})
endfunction()
