# Build helpers shared by every folder.

find_package(Threads REQUIRED)

add_library(zk_options INTERFACE)
target_compile_options(zk_options INTERFACE -Wall -Wextra)
target_include_directories(zk_options INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(zk_options INTERFACE Threads::Threads)
if(ZK_SANITIZE)
  target_compile_options(zk_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zk_options INTERFACE -fsanitize=address,undefined)
endif()

set(ZK_SANITIZER_OPTIMISED zk_optimise zk_contest zk_stats)

# The include check runs before any library is compiled, so an include that
# points up fails the build at once.
file(GLOB_RECURSE ZK_LAYERED_SOURCES CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/core/*.h" "${PROJECT_SOURCE_DIR}/core/*.cpp"
  "${PROJECT_SOURCE_DIR}/analysis/*.h" "${PROJECT_SOURCE_DIR}/analysis/*.cpp"
  "${PROJECT_SOURCE_DIR}/formats/*.h" "${PROJECT_SOURCE_DIR}/formats/*.cpp"
  "${PROJECT_SOURCE_DIR}/devices/*.h" "${PROJECT_SOURCE_DIR}/devices/*.cpp"
  "${PROJECT_SOURCE_DIR}/airspace/*.h" "${PROJECT_SOURCE_DIR}/airspace/*.cpp"
  "${PROJECT_SOURCE_DIR}/competition/*.h" "${PROJECT_SOURCE_DIR}/competition/*.cpp"
  "${PROJECT_SOURCE_DIR}/app/*.h" "${PROJECT_SOURCE_DIR}/app/*.cpp"
  "${PROJECT_SOURCE_DIR}/shell/*.h" "${PROJECT_SOURCE_DIR}/shell/*.cpp"
  "${PROJECT_SOURCE_DIR}/sim/*.h" "${PROJECT_SOURCE_DIR}/sim/*.cpp")
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/layers.ok"
  COMMAND ${CMAKE_COMMAND} -DZK_ROOT=${PROJECT_SOURCE_DIR} -DZK_STAMP=${PROJECT_BINARY_DIR}/layers.ok
          -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
  DEPENDS ${ZK_LAYERED_SOURCES} "${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake"
  COMMENT "Checking that includes point down")
add_custom_target(zk_layers ALL DEPENDS "${PROJECT_BINARY_DIR}/layers.ok")

# zk_library(name [DEPS lib...]): a static library of every .cpp in the calling folder.
function(zk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zk_options ${ARG_DEPS})
  # The sanitizer tree optimises the libraries that analyse whole flights:
  # unoptimised and instrumented they made one conversion take minutes.
  # (As source options they come after the interface's coverage switch.)
  if(ZK_SANITIZE AND name IN_LIST ZK_SANITIZER_OPTIMISED)
    set_property(SOURCE ${ARG_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -O2 -fno-sanitize=fuzzer-no-link)
  endif()
  add_dependencies(${name} zk_layers)
endfunction()

find_package(GTest REQUIRED)
include(GoogleTest)

# zk_test(name [LIBS lib...] [SOURCES file...]): a GoogleTest program run by CTest.
# Without SOURCES every .cpp in the calling folder is taken.
function(zk_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zk_options ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZK_SHARED_DIR="${ZK_SHARED_DIR}"
    ZK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# The include check as a test too, so a run of the suite names any fault.
function(zk_check_layers)
  add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DZK_ROOT=${PROJECT_SOURCE_DIR}
           -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
endfunction()
