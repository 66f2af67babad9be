# Shared build settings for every Tavrello target.

find_program(TAV_CCACHE ccache)
if(TAV_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${TAV_CCACHE}")
endif()

add_library(tav_build_flags INTERFACE)
target_compile_options(tav_build_flags INTERFACE -Wall -Wextra)
if(TAV_WERROR)
  target_compile_options(tav_build_flags INTERFACE -Werror)
endif()
if(TAV_SANITIZE)
  target_compile_options(tav_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tav_build_flags INTERFACE -fsanitize=address,undefined)
elseif(TAV_TSAN)
  target_compile_options(tav_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tav_build_flags INTERFACE -fsanitize=thread)
endif()

# tav_add_area(<area> [DEPS <targets>...])
# One static library per area, built from every source file below src/<area>.
function(tav_add_area area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    add_library(tav_${area} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(tav_${area} INTERFACE)  # an area whose first sources are still to come
    set(scope INTERFACE)
  endif()
  add_library(tav::${area} ALIAS tav_${area})
  target_include_directories(tav_${area} ${scope} "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(tav_${area} ${scope} tav_build_flags ${ARG_DEPS})
endfunction()

# tav_add_test_area(<area> [DEPS <targets>...])
# One GoogleTest binary per area, registered with CTest as a single test.
function(tav_add_test_area area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  if(NOT sources MATCHES "\\.cpp")
    return()
  endif()
  add_executable(tav_${area}_tests ${sources})
  target_include_directories(tav_${area}_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(tav_${area}_tests PRIVATE tav::${area} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  if(TAV_TSAN)
    # Under ThreadSanitizer only the tests of cross-thread code run: those whose
    # suite or test name contains "Threads".
    set(test_name ${area}_threads)
    add_test(NAME ${test_name} COMMAND tav_${area}_tests --gtest_brief=1 --gtest_filter=*Threads*)
  else()
    set(test_name ${area})
    add_test(NAME ${test_name} COMMAND tav_${area}_tests --gtest_brief=1)
  endif()
  set_tests_properties(${test_name} PROPERTIES
    ENVIRONMENT "TAV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()
