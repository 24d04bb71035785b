# Helpers shared by every CMakeLists of the project.

function(orv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(ORV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(ORV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# orv_link_libc(TARGET): records libc among a shared library's dependencies even when the
# library calls none of its functions itself (only C++ and Qt ones): the toolchain links with
# --as-needed, which would leave it out, and Debian requires every shared library to name it.
function(orv_link_libc target)
  target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed,-lc,--pop-state")
endfunction()

# orv_library(NAME [STATIC] SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# One library target per folder of src/; its headers are included as "folder/Header.h".
# Libraries are shared by default: the host and the modules it loads live in one process and
# must share one application object, one format setting and one embedded server registry.
function(orv_library name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
    orv_link_libc(${name})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orv_warnings(${name})
endfunction()

# orv_gtest(NAME SOURCES ... DEPS ...): a GoogleTest executable registered with CTest. Tests run
# offscreen so that widget code works without a display, with the installation's root folder
# (ORVANE_ROOT) in the build tree, so that nothing a test writes (settings, logs, saved queries)
# lands in the home folder of the user who runs them.
function(orv_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  orv_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # gtest_discover_tests splits a list-valued ENVIRONMENT property into separate arguments, and
  # discovery itself runs without it; running every invocation through env(1) gives both the
  # discovery and the tests the same environment.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;QT_QPA_PLATFORM=offscreen;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ORVANE_ROOT=${CMAKE_BINARY_DIR}/test-root")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Case names come from each suite's name generator; NO_PRETTY_VALUES keeps GoogleTest's dump
  # of the parameter's bytes out of CTest's names.
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# orv_qtest(NAME SOURCES ... DEPS ...): a Qt Test executable registered with CTest.
function(orv_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::Test)
  orv_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ORVANE_ROOT=${CMAKE_BINARY_DIR}/test-root"
    TIMEOUT 300)
endfunction()

# orv_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark executable (never run by CTest).
function(orv_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  orv_warnings(${name})
endfunction()
