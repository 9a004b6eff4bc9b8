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

# zk_library(name [DEPS lib...]): a static library of every .cpp in the calling folder.
function(zk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC zk_options ${ARG_DEPS})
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
