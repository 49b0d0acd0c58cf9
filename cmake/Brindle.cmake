# Shared build rules: one warnings function, one library per source folder, one test
# executable per test file.

function(brindle_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wswitch-enum -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 at -O3 reports impossible overlaps inside std::string's inlined copies.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(BRINDLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# brindle_test_build(<target>): a test program is compiled for a quick build, not for speed: the
# code it tests keeps the build type's flags, but the test's own sources (heavy with the test
# framework's macros and templates) are optimised less and carry line tables only, which are
# enough for a backtrace or a sanitizer's report. A third of the time to compile them.
function(brindle_test_build target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1> -g1)
endfunction()

# brindle_library(<name> DEPS <targets...>): every .cpp of the current folder.
function(brindle_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose first sources are still to come.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  brindle_warnings(${name})
endfunction()

# brindle_tests(<folder> DEPS <targets...>): each tests/<folder>/*_test.cpp becomes
# its own executable, so one broken file never stops the others from building.
function(brindle_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  foreach(test_source ${tests})
    get_filename_component(base ${test_source} NAME_WE)
    set(exe ${folder}_${base})
    add_executable(${exe} ${test_source})
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} brindle_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    brindle_warnings(${exe})
    brindle_test_build(${exe})
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
