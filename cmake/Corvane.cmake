# Shared build rules: strict warnings for project code only; libraries, programs,
# tests, benchmarks and fuzz targets. Each folder declares its own targets with these.

function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  # GCC 12 at -O3 reports overlapping copies inside std::string that cannot
  # happen (a known false positive in its own headers); keep it a warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
    # Likewise its -O3 (the Release benchmark build) flow analysis reports a
    # string of an aggregate table as maybe uninitialised on the exception path.
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-error=maybe-uninitialized>)
  endif()
endfunction()

# corvane_library(NAME SOURCES ... [LIBS ...] [SHARED])
function(corvane_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  corvane_warnings(${name})
endfunction()

# The Debian packages the install is split into (packaging/): what each
# install() rule belongs to.
set(CORVANE_COMMAND_LINE_PACKAGE corvane)       # the programs without Qt, the report face
set(CORVANE_DESKTOP_PACKAGE corvane-desktop)    # the window programs and modules, the desktop's files
set(CORVANE_LIBRARY_PACKAGE libtallon1)         # the counter library
set(CORVANE_DEVELOPMENT_PACKAGE libtallon-dev)  # its header, link and pkg-config file

# corvane_program(NAME SOURCES ... [LIBS ...] [PACKAGE package]) installs into
# bin/, in the command-line package unless PACKAGE names another.
function(corvane_program name)
  cmake_parse_arguments(ARG "" "PACKAGE" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PACKAGE)
    set(ARG_PACKAGE ${CORVANE_COMMAND_LINE_PACKAGE})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  corvane_warnings(${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_PACKAGE})
endfunction()

# corvane_window_module(NAME PROGRAM program SOURCES ... [LIBS ...]): the
# program's window face as a module of its own, which the program loads only
# when the window is wanted (platform/window_module.h). It lands in the build
# tree's lib/ and installs into lib/corvane/: the program finds it in either.
function(corvane_window_module name)
  cmake_parse_arguments(ARG "" "PROGRAM" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # Named by its file, as a shared library the package tools can tell apart.
  target_link_options(${name} PRIVATE "LINKER:-soname,$<TARGET_FILE_NAME:${name}>")
  corvane_warnings(${name})
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/corvane COMPONENT ${CORVANE_DESKTOP_PACKAGE})
  target_compile_definitions(${ARG_PROGRAM} PRIVATE
    WINDOW_MODULE_FILE="$<TARGET_FILE_NAME:${name}>"
    WINDOW_MODULE_INSTALL_DIR="${CMAKE_INSTALL_LIBDIR}/corvane")
  add_dependencies(${ARG_PROGRAM} ${name})
endfunction()

# Every test runs through this launcher, in a network namespace of its own with
# only loopback up, so one that reaches beyond the machine fails at once. Where
# the machine allows no such namespace the tests run as they are: say so once.
set(CORVANE_LOOPBACK_ONLY ${PROJECT_SOURCE_DIR}/scripts/loopback-only)
execute_process(COMMAND ${CORVANE_LOOPBACK_ONLY} sh -c "test \"$CORVANE_LOOPBACK_ONLY\" = 1"
                RESULT_VARIABLE loopback_only_status OUTPUT_QUIET ERROR_QUIET)
if(NOT loopback_only_status EQUAL 0)
  message(WARNING "Tests run in the machine's own network: neither `unshare --net` (as root) nor `unshare -rn` "
                  "(user namespaces) is allowed here, so a test that reaches beyond loopback is not stopped.")
endif()

# Sanitizer builds run several times slower: their presets scale every case's
# time limit by this factor.
set(CORVANE_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor on every test case's time limit")

# corvane_test(NAME SOURCES ... [LIBS ...] [ENV VAR=VALUE ...] [TIMEOUT SECONDS])
# GoogleTest programs; every case becomes one CTest test, with a time limit of
# 120 s unless TIMEOUT says otherwise. The environment a test
# needs is compiled into the program (test_main applies it), so it holds however
# the test is started: from CTest, by hand, or under a debugger.
function(corvane_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  math(EXPR case_timeout "${ARG_TIMEOUT} * ${CORVANE_TEST_TIMEOUT_SCALE}")
  set(env_source "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cpp")
  set(entries "")
  foreach(entry QT_QPA_PLATFORM=offscreen CORVANE_BUILD_DIR=${PROJECT_BINARY_DIR}
                CORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${ARG_ENV})
    string(REPLACE "\\" "\\\\" entry "${entry}")
    string(REPLACE "\"" "\\\"" entry "${entry}")
    string(APPEND entries "    \"${entry}\",\n")
  endforeach()
  file(GENERATE OUTPUT "${env_source}" CONTENT
    "// Generated: the environment of test program ${name}.\nextern const char* const kCorvaneTestEnvironment[] = {\n${entries}    nullptr};\n")
  add_executable(${name} ${ARG_SOURCES} "${env_source}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvane_testmain corvane_testsupport GTest::gtest)
  corvane_warnings(${name})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CORVANE_LOOPBACK_ONLY})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${case_timeout})
endfunction()

# corvane_bench(NAME SOURCES ... [LIBS ...]) Google Benchmark programs, built with
# CORVANE_BENCH; they all land in build/bench, where scripts/bench runs them.
function(corvane_bench name)
  if(NOT CORVANE_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  corvane_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

set(CORVANE_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)

# corvane_fuzz_target(NAME SOURCES ... [FROM library ...] [LIBS ...]) libFuzzer
# programs, built with CORVANE_FUZZ (clang only). The code under test is compiled
# into the target itself, never linked from the libraries, so that the fuzzer's
# coverage and the sanitizers reach it: FROM names libraries whose every source
# joins the target (they must be declared already).
function(corvane_fuzz_target name)
  if(NOT CORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;FROM;LIBS" ${ARGN})
  set(sources ${ARG_SOURCES})
  foreach(library ${ARG_FROM})
    if(NOT TARGET ${library})
      message(FATAL_ERROR "${name}: ${library} is not declared yet; its folder must come first in the root's list")
    endif()
    get_target_property(library_dir ${library} SOURCE_DIR)
    get_target_property(library_sources ${library} SOURCES)
    foreach(source ${library_sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${library_dir})
      list(APPEND sources ${source})
    endforeach()
  endforeach()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CORVANE_FUZZ_FLAGS})
  target_link_options(${name} PRIVATE ${CORVANE_FUZZ_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  corvane_warnings(${name})
endfunction()
