# Shared build helpers.
find_package(GTest REQUIRED)

# Installed, the program lies in its program folder with the files it finds
# beside itself (the translation library, help texts, templates, the sample
# data set); bin/tessawin is a link to it.
set(TESSAWIN_PROGRAM_DIR lib/tessawin)
include(GoogleTest)

# A test run has a home, runtime and temporary folder of its own in the build
# tree, made empty before its first test and removed after its last, so that
# no test reads or leaves anything in the user's home or /tmp. ctest reads
# every test list before it starts a test: the variables set by the list
# included here reach every test (a test's own ENVIRONMENT still wins). The
# folders are made there too, as the test programs are asked for their lists
# in that environment. Every test requires the fixture `test_run`.
set(TESSAWIN_TEST_RUN ${CMAKE_BINARY_DIR}/tests/run)
file(WRITE ${CMAKE_BINARY_DIR}/tests/run_environment.cmake
  "set(tessawin_test_run [[${TESSAWIN_TEST_RUN}]])\n"
  "foreach(tessawin_folder home runtime tmp)\n"
  "  if(NOT IS_DIRECTORY \"\${tessawin_test_run}/\${tessawin_folder}\")\n"
  "    file(MAKE_DIRECTORY \"\${tessawin_test_run}/\${tessawin_folder}\")\n"
  "    file(CHMOD \"\${tessawin_test_run}/\${tessawin_folder}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)\n"
  "  endif()\n"
  "endforeach()\n"
  "set(ENV{HOME} \"\${tessawin_test_run}/home\")\n"
  "set(ENV{XDG_CONFIG_HOME} \"\${tessawin_test_run}/home/.config\")\n"
  "set(ENV{XDG_CACHE_HOME} \"\${tessawin_test_run}/home/.cache\")\n"
  "set(ENV{XDG_DATA_HOME} \"\${tessawin_test_run}/home/.local/share\")\n"
  "set(ENV{XDG_STATE_HOME} \"\${tessawin_test_run}/home/.local/state\")\n"
  "set(ENV{XDG_RUNTIME_DIR} \"\${tessawin_test_run}/runtime\")\n"
  "set(ENV{TMPDIR} \"\${tessawin_test_run}/tmp\")\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_BINARY_DIR}/tests/run_environment.cmake)
add_test(NAME test_run.make COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/run_folder.sh make ${TESSAWIN_TEST_RUN})
add_test(NAME test_run.remove COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/run_folder.sh remove ${TESSAWIN_TEST_RUN})
set_tests_properties(test_run.make PROPERTIES FIXTURES_SETUP test_run)
set_tests_properties(test_run.remove PROPERTIES FIXTURES_CLEANUP test_run)

# tessawin_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK name] [PREFIX text])
# One GoogleTest executable; its cases are registered with ctest one by one,
# their names led by PREFIX where programs share the names of their cases.
# Cases sharing a RESOURCE_LOCK never run at the same time; those labelled
# interop share "soffice", as LibreOffice crashes now and then when several
# start together.
function(tessawin_test name)
  cmake_parse_arguments(T "" "TIMEOUT;RESOURCE_LOCK;PREFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Each test program converts databases into a cache of its own, so that no
  # test depends on another's copies.
  set(props TIMEOUT ${T_TIMEOUT} FIXTURES_REQUIRED test_run
      ENVIRONMENT "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/tests/cache/${name}")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(NOT T_RESOURCE_LOCK AND "interop" IN_LIST T_LABELS)
    set(T_RESOURCE_LOCK soffice)
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${T_PREFIX}"
    PROPERTIES ${props})
endfunction()

# tessawin_bench(NAME SOURCES ... LIBS ...)
function(tessawin_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
