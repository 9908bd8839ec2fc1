# Helpers shared by every folder's CMakeLists.

# qv_library(name DIR dir [DEPS ...]): a static library from every .cpp/.h under dir
# (recursively), except subfolders that have a CMakeLists.txt of their own. Empty folders
# make an INTERFACE target so dependants can link already.
function(qv_library name)
  cmake_parse_arguments(QL "" "DIR" "DEPS" ${ARGN})
  if(NOT QL_DIR)
    set(QL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  # Sources are filtered by their path below dir, never by the absolute path: a checkout
  # may lie anywhere (under a folder named fuzz, or one whose name a regex would misread).
  file(GLOB_RECURSE rel_srcs RELATIVE ${QL_DIR} CONFIGURE_DEPENDS ${QL_DIR}/*.cpp ${QL_DIR}/*.h)
  list(FILTER rel_srcs EXCLUDE REGEX "(^|/)fuzz/")
  # A subfolder with a CMakeLists.txt of its own builds a library of its own (print/pdf).
  file(GLOB_RECURSE own_lists RELATIVE ${QL_DIR} CONFIGURE_DEPENDS ${QL_DIR}/*/CMakeLists.txt)
  foreach(l ${own_lists})
    get_filename_component(sub ${l} DIRECTORY)
    list(FILTER rel_srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  list(TRANSFORM rel_srcs PREPEND ${QL_DIR}/ OUTPUT_VARIABLE srcs)
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${QL_DEPS})
    if(QV_PCH)
      # The shared precompiled header holds Qt headers: every user needs Qt's
      # include paths and the same Qt defines, or the header cannot be reused.
      target_link_libraries(${name} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
      target_precompile_headers(${name} REUSE_FROM qv_pch)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${QL_DEPS})
  endif()
endfunction()

# qv_test(name DIR dir DEPS ...): one GoogleTest executable from every .cpp under dir.
# qv_test(name FILES file... DEPS ...): one from the files named.
function(qv_test name)
  cmake_parse_arguments(QT "" "DIR" "FILES;DEPS" ${ARGN})
  if(QT_FILES)
    set(srcs ${QT_FILES})
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${QT_DIR}/*.cpp ${QT_DIR}/*.h)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${QT_DEPS} GTest::gtest GTest::gmock Qt6::Test)
  if(QV_UNITY AND QT_FILES)
    # Files named from several folders batch by folder: files of two test programs were never
    # compiled together, and their helpers' names may clash.
    set_target_properties(${name} PROPERTIES UNITY_BUILD_MODE GROUP)
    foreach(src ${srcs})
      get_filename_component(group ${src} DIRECTORY)
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP "${group}")
    endforeach()
  elseif(QV_UNITY)
    # A test program compiles in batches of up to QV_UNITY_TEST_BATCH sources, as even as its
    # count allows: each batch parses gtest, QTest and the widget headers and generates their
    # inline code again, so 32 files in one batch took 18 % less CPU time than in two of 16,
    # and no batch is left with one or two files. The widest batch needs about 2 GB.
    set(cpps ${srcs})
    list(FILTER cpps INCLUDE REGEX "\\.cpp$")
    list(LENGTH cpps count)
    if(count EQUAL 0)
      set(count 1)
    endif()
    math(EXPR batches "(${count} + ${QV_UNITY_TEST_BATCH} - 1) / ${QV_UNITY_TEST_BATCH}")
    math(EXPR per_batch "(${count} + ${batches} - 1) / ${batches}")
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${per_batch})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # In a unity batch a fixture in one file's anonymous namespace is seen from the next
  # file's tests, which gcc reports once per test though nothing is wrong.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(QV_PCH)
    # Each test program has its own precompiled header with the test frameworks in it:
    # parsing gtest, QTest and the widget headers was half of every test file's compile.
    target_precompile_headers(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/pch_tests.h)
  endif()
  # A test's own code is compiled without optimisation in every build: the code under test is in
  # its libraries at the build's level, and one test batch took 38 s at -O1 (more at -O3) against
  # 25 s at -O0.
  target_compile_options(${name} PRIVATE -O0)
  # libFuzzer's coverage is for the libraries the fuzz targets drive, not for the tests' own code.
  if(QV_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  # The shared main() sets QT_QPA_PLATFORM=offscreen and QV_SOURCE_DIR for every test.
  if(QV_TEST_SHARDS GREATER 0)
    # One process per shard instead of one per test: a thousand Qt and sanitizer
    # start-ups cost more than the tests themselves on a small machine.
    math(EXPR last "${QV_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}.shard${shard} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name}.shard${shard} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${QV_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
