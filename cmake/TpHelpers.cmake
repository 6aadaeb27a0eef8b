# Helpers shared by every folder's CMakeLists.
#
#   tp_add_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#       The shared library of one folder; its folder is on the include path of users.
#       Shared, so that every serialisable class registers itself by name when the
#       library loads (a static archive would drop classes that are only ever
#       created by name from a file).
#   tp_add_folder(<target> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#       The usual folder: its *.cpp make the library, its tests/*.cpp the tests,
#       and with TP_FUZZ each fuzz/*.cpp a libFuzzer program (with the leak
#       suppressions of testing/tpFuzzLeakSuppressions.cpp). A folder without
#       sources yet becomes an interface target over its PUBLIC_LIBS.
#   tp_add_tests(<target> SOURCES ... LIBS ...)
#       A GoogleTest program of the folder's tests/, registered with CTest: one
#       CTest test per test, under the sanitizers a few shards per program.
#       TP_TEST_DATA_DIR names the folder's tests/data, TP_DATA_DIR the shipped data.

set_property(GLOBAL PROPERTY TP_LIBRARIES "")

# A test program whose tests skipped because something they need is missing (an
# oracle, a font, a converter) ends with this code, which CTest reports as
# skipped (testing/tpTestRun.h); every test entry sets both.
set(TP_TEST_SKIP_CODE 77)
set(TP_TEST_SKIP_ENV "TP_TEST_SKIP_CODE=${TP_TEST_SKIP_CODE}")
# Suites that need a real X server: registered once, under xvfb-run, and left out
# of the offscreen entries of their program.
set(TP_ON_DISPLAY_FILTER "Screenshot*.*:*OnDisplay*.*")
find_program(XVFB_RUN xvfb-run)

# Every test entry carries a time limit (CTest's TIMEOUT, in seconds), so that a
# test that hangs fails under its own name instead of holding the run until CI's
# outer limit. Measured with `ctest -j 2` on two cores of a busy machine, the
# slowest entry took 17 s (TapercutScreenshot; the heaviest shards 12-14 s), so
# 120 s leaves some seven times that for a slower or busier machine; an entry
# that grows past a third of it is split (the marks tables' shards,
# app/main/CMakeLists.txt). The sanitizer
# suite's slowest entry took 59 s there (tp_modelmanager_tests.shard0), so its
# limit is three times as long: six times that. No entry needs a figure of its own.
set(TP_TEST_TIMEOUT 120)
if(TP_SANITIZE)
  math(EXPR TP_TEST_TIMEOUT "${TP_TEST_TIMEOUT} * 3")
endif()

function(tp_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  if(NOT TP_FUZZ)  # clang links the sanitizer runtime into executables only
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  # Installed side by side in lib/, finding each other there.
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION lib)
  set_property(GLOBAL APPEND PROPERTY TP_LIBRARIES ${target})
endfunction()

function(tp_add_folder target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose first sources have not been written yet: an interface target
    # keeps the link order of the folders above it valid.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LIBS})
    return()
  endif()
  tp_add_library(${target} SOURCES ${sources} PUBLIC_LIBS ${ARG_PUBLIC_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    tp_add_tests(${target}_tests SOURCES ${tests} LIBS ${target})
  endif()
  if(TP_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
    foreach(f IN LISTS fuzzers)
      get_filename_component(name ${f} NAME_WE)
      # Each with the leak suppressions of the libraries below us.
      add_executable(${name} ${f} ${CMAKE_SOURCE_DIR}/testing/tpFuzzLeakSuppressions.cpp)
      target_link_libraries(${name} PRIVATE ${target})
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
  endif()
endfunction()

function(tp_add_tests target)
  if(NOT TP_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tp_test_main tp_testing GTest::gtest)
  target_compile_definitions(${target} PRIVATE
    TP_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    TP_DATA_DIR="${TP_DATA_DIR}")
  tp_test_build_options(${target})
  list(LENGTH ARG_SOURCES files)
  tp_add_sharded_tests(${target} ${files} "TP_DATA_DIR=${TP_DATA_DIR}")
endfunction()

# A test process costs a fifth of a second to start (relocating some seventy
# libraries and registering their classes) and under the sanitizers about a
# second: with one process per test that was half of the suites' time. So each
# program runs in GoogleTest's shards instead, one per two test files (eight
# under the sanitizers, where starting costs most), so that the large programs
# still spread over the cores: every test still runs, and a failing shard's
# output names the test (`<program> --gtest_filter=...` reruns one alone).
function(tp_add_sharded_tests target files environment)
  if(TP_SANITIZE)
    math(EXPR shards "(${files} + 7) / 8")
  else()
    math(EXPR shards "(${files} + 1) / 2")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${target}.shard${i} COMMAND ${target})
    set_tests_properties(${target}.shard${i} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};${TP_TEST_SKIP_ENV}"
      SKIP_RETURN_CODE ${TP_TEST_SKIP_CODE} TIMEOUT ${TP_TEST_TIMEOUT})
  endforeach()
endfunction()

# Test programs compile without optimisation, unlike the libraries they test:
# their own code is assertions and fixtures, whose speed hardly matters, and
# GoogleTest's macros at -O2 with full debug information made test files two
# thirds of the build's compiler time. Line tables (-g1) still place a failure.
# (A precompiled GoogleTest header was tried too: with g++ its 80 MB image cost
# as much to load as the header to parse.)
#
# They are also compiled in unity batches: GoogleTest's header alone is most of
# what a small test file costs to parse, and a batch parses it once. So that the
# files of a batch cannot clash, each test file keeps everything after its
# includes in a namespace named after the file (unity_<file name>). g++ takes an
# included file's fixtures in anonymous namespaces for a header's, hence the
# -Wno-subobject-linkage.
function(tp_test_build_options target)
  # Unoptimised: the fixtures and assertions cost a sixth less compiler time
  # than at -O1, and the work a test waits for runs in the optimised libraries.
  target_compile_options(${target} PRIVATE -O0 -g1)
  # Under the sanitizers the libraries are what is checked: the test programs'
  # own code (fixtures and assertions) compiles without instrumentation, which
  # halves its compiler time there; the program still links the sanitizers'
  # runtime, and every call into a library runs instrumented code.
  if(TP_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    # The test's own code no longer says it is instrumented; tpTestSupport.h's
    # kBuildSlowdown needs to know.
    target_compile_definitions(${target} PRIVATE TP_SANITIZED_BUILD=1)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A folder of Qt 6 widgets: its *.cpp and *.h (moc'd) make the library, its
# tests/*.cpp one test program started by app/'s QApplication main, run offscreen.
# Tests in suites named Screenshot* run again on a real X server under xvfb-run and keep
# their pictures in test-artifacts/.
function(tp_add_qt_folder target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  tp_add_library(${target} SOURCES ${sources} PUBLIC_LIBS ${ARG_PUBLIC_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  tp_add_qt_tests(${target}_tests LIBS ${target})
endfunction()

function(tp_add_qt_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT TP_BUILD_TESTS OR NOT tests)
    return()
  endif()
  add_executable(${target} ${tests} $<TARGET_OBJECTS:tp_qt_test_main>)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} tp_testing GTest::gtest)
  tp_test_build_options(${target})
  target_compile_definitions(${target} PRIVATE
    TP_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    TP_DATA_DIR="${TP_DATA_DIR}" TP_ARTIFACT_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
  list(LENGTH tests files)
  if(XVFB_RUN)
    # Without xvfb-run the on-display suites stay in the offscreen entries,
    # where each skips with its reason.
    set(offscreen_filter "GTEST_FILTER=-${TP_ON_DISPLAY_FILTER}")
  endif()
  tp_add_sharded_tests(${target} ${files} "TP_DATA_DIR=${TP_DATA_DIR};QT_QPA_PLATFORM=offscreen;${offscreen_filter}")
  if(XVFB_RUN)
    add_test(NAME ${target}.Screenshots
      COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${target}> --gtest_filter=${TP_ON_DISPLAY_FILTER})
    set_tests_properties(${target}.Screenshots PROPERTIES SKIP_RETURN_CODE ${TP_TEST_SKIP_CODE} TIMEOUT ${TP_TEST_TIMEOUT}
      ENVIRONMENT "TP_DATA_DIR=${TP_DATA_DIR};TP_SCREENSHOTS=1;QT_QPA_PLATFORM=xcb;${TP_TEST_SKIP_ENV};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/app/tests/lsan-xcb.supp")
  endif()
endfunction()

function(tp_print_summary)
  get_property(libs GLOBAL PROPERTY TP_LIBRARIES)
  list(JOIN libs ", " text)
  message(STATUS "Tapercut Pro libraries: ${text}")
endfunction()
