# Shared build settings for every Tavrello target.

find_program(TAV_CCACHE ccache)
if(TAV_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${TAV_CCACHE}")
endif()

# Each target's sources are compiled in batches, a batch as one translation
# unit, so the headers they share are read and the templates they share are
# instantiated and compiled once per batch instead of once per file. File-local
# names therefore have to be unique within a batch: within a library's 32
# consecutive sources (in name order), a test or benchmark program's 16. A
# batch of 32 takes about half the compile time of four batches of 8, and a
# test program's batch of 16 about a quarter less than two of 8, at some
# 2.3 GiB of compiler memory for the largest.
option(TAV_UNITY "Compile each target's sources in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD ${TAV_UNITY})
set(TAV_LIBRARY_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch of a library")
set(TAV_PROGRAM_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of a program")
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${TAV_PROGRAM_UNITY_BATCH_SIZE})

add_library(tav_build_flags INTERFACE)
target_compile_options(tav_build_flags INTERFACE -Wall -Wextra)
# mold links the large sanitized programs several times faster than ld.
find_program(TAV_MOLD mold)
if(TAV_MOLD)
  target_link_options(tav_build_flags INTERFACE -fuse-ld=mold)
endif()
if(TAV_WERROR)
  target_compile_options(tav_build_flags INTERFACE -Werror)
endif()
# GCC 12 reports impossible std::string copies and reads of engaged
# std::optional values as uninitialised at -O2/-O3 (its known false positives
# of these checks after inlining); optimised builds leave them out, the
# sanitizer builds keep them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_options(tav_build_flags INTERFACE -Wno-restrict -Wno-stringop-overflow -Wno-array-bounds
                          -Wno-maybe-uninitialized)
endif()
# The ASan/UBSan and fuzz builds link position-dependent programs: the sanitizers'
# per-check data would otherwise carry millions of load-time relocations, a
# third of each test program's size and half its start-up. The Release build
# keeps position-independent programs.
if(TAV_SANITIZE OR TAV_FUZZ)
  target_link_options(tav_build_flags INTERFACE -no-pie)
endif()
if(TAV_SANITIZE)
  # A target whose TAV_UNCHECKED property is set compiles its own code without
  # the checks (it still links the runtime for the checked libraries): the
  # benchmark programs, which this build only starts to list their cases.
  # The test programs' own code (TAV_TEST_CODE) keeps AddressSanitizer but not
  # the UndefinedBehaviorSanitizer's checks, which take GCC a sixth of a test
  # batch's compile; the code under test, the libraries, keeps both. (An inline
  # function of a library header that a test program also instantiates may be
  # linked from the test's unchecked copy.)
  set(tav_unchecked "$<BOOL:$<TARGET_PROPERTY:TAV_UNCHECKED>>")
  set(tav_test_code "$<BOOL:$<TARGET_PROPERTY:TAV_TEST_CODE>>")
  target_compile_options(tav_build_flags INTERFACE
    "$<$<NOT:${tav_unchecked}>:-fsanitize=address>"
    "$<$<NOT:$<OR:${tav_unchecked},${tav_test_code}>>:-fsanitize=undefined;-fno-sanitize-recover=undefined>"
    -fno-omit-frame-pointer)
  target_link_options(tav_build_flags INTERFACE -fsanitize=address,undefined)
elseif(TAV_FUZZ)
  # Every library carries the coverage counters libFuzzer steers by; the fuzz
  # targets themselves link the fuzzer's runtime.
  target_compile_options(tav_build_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tav_build_flags INTERFACE -fsanitize=address,undefined)
  if(TAV_FUZZ_COVERAGE)
    target_compile_options(tav_build_flags INTERFACE -fprofile-instr-generate -fcoverage-mapping)
    target_link_options(tav_build_flags INTERFACE -fprofile-instr-generate)
  endif()
elseif(TAV_TSAN)
  target_compile_options(tav_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tav_build_flags INTERFACE -fsanitize=thread)
endif()

# Test programs name their sources relative to the checkout in __FILE__ (every
# assertion carries it), so a test batch compiled in one clone is a compiler
# cache hit in any other.
function(tav_relative_source_names target)
  target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
endfunction()

# Areas are added in layering order. Each Qt-free library links the Qt-free
# library added before it, and each Qt library links the Qt library added
# before it, so an area sees only the areas below it and an upward include
# fails the build.
set(TAV_LAST_MODEL_LIB "" CACHE INTERNAL "")
set(TAV_LAST_QT_LIB "" CACHE INTERNAL "")
set(TAV_ALL_AREAS "" CACHE INTERNAL "")

# One precompiled header for every Qt target.
function(tav_qt_target target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC OFF AUTORCC ON)
  target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::Gui Qt6::Core Qt6::Svg Qt6::Network)
  if(TARGET tav_qt_pch)
    target_precompile_headers(${target} REUSE_FROM tav_qt_pch)
  endif()
endfunction()

function(tav_make_library target kind sources)
  if(sources)
    add_library(${target} STATIC ${sources})
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TAV_LIBRARY_UNITY_BATCH_SIZE})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)  # an area whose first sources are still to come
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} ${scope} tav_build_flags ${ARGN})
  if(kind STREQUAL "QT" AND sources)
    tav_qt_target(${target})
  elseif(sources)
    target_precompile_headers(${target} REUSE_FROM tav_model_pch)
  elseif(kind STREQUAL "QT")
    target_link_libraries(${target} INTERFACE Qt6::Widgets Qt6::Gui Qt6::Core Qt6::Svg Qt6::Network)
  endif()
endfunction()

# tav_add_area(<area> [QT] [QT_DIRS <sub-folders>...] [DEPS <targets>...])
# A Qt-free area builds tav::<area> from its sources, except those under ui/
# (and under the other QT_DIRS sub-folders), which form the Qt library
# tav::<area>_ui. A QT area is a Qt library whole.
function(tav_add_area area)
  cmake_parse_arguments(ARG "QT" "" "DEPS;QT_DIRS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  # A program's entry point at the top of an area belongs to the program, not the library.
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/main\\.cpp$")
  set(qt_dirs ui ${ARG_QT_DIRS})
  list(JOIN qt_dirs "|" qt_dirs_regex)
  set(qt_regex "^${CMAKE_CURRENT_SOURCE_DIR}/(${qt_dirs_regex})/")
  set(ui_sources ${sources})
  list(FILTER ui_sources INCLUDE REGEX "${qt_regex}")
  list(FILTER sources EXCLUDE REGEX "${qt_regex}")
  set(libs "${area}")

  if(ARG_QT)
    list(APPEND sources ${ui_sources})
    tav_make_library(tav_${area} QT "${sources}" ${TAV_LAST_MODEL_LIB} ${TAV_LAST_QT_LIB} ${ARG_DEPS})
    set(TAV_LAST_QT_LIB tav_${area} CACHE INTERNAL "")
  else()
    tav_make_library(tav_${area} MODEL "${sources}" ${TAV_LAST_MODEL_LIB} ${ARG_DEPS})
    set(TAV_LAST_MODEL_LIB tav_${area} CACHE INTERNAL "")
    if(ui_sources)
      tav_make_library(tav_${area}_ui QT "${ui_sources}" tav_${area} ${TAV_LAST_QT_LIB})
      add_library(tav::${area}_ui ALIAS tav_${area}_ui)
      set(TAV_LAST_QT_LIB tav_${area}_ui CACHE INTERNAL "")
      list(APPEND libs "${area}_ui")
    endif()
  endif()
  add_library(tav::${area} ALIAS tav_${area})
  set(TAV_ALL_AREAS ${TAV_ALL_AREAS} ${area} CACHE INTERNAL "")
  set(TAV_AREA_LIBS_${area} ${libs} CACHE INTERNAL "")
endfunction()

# tav_add_test_area(<area> [QT_APPLICATION] [SHARDS <n>] [DEPS <targets>...])
# One GoogleTest binary per area, registered with CTest as a single test, or as
# <n> tests that each run one share of its cases side by side (GoogleTest's
# sharding), so one long program does not hold up a parallel run.
# QT_APPLICATION adds the shared test environment that owns one QApplication.
function(tav_add_test_area area)
  cmake_parse_arguments(ARG "QT_APPLICATION" "SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  # The ThreadSanitizer build compiles only the cross-thread tests: the files
  # holding a test whose suite or test name contains "Threads", and the files
  # without tests (fixtures); areas with none are left out.
  if(TAV_TSAN)
    set(thread_sources)
    set(has_thread_tests FALSE)
    foreach(source ${sources})
      file(STRINGS "${source}" hits REGEX "TEST(_F|_P)?\\(.*Threads")
      file(STRINGS "${source}" tests REGEX "^TEST(_F|_P)?\\(")
      if(hits)
        set(has_thread_tests TRUE)
      endif()
      if(hits OR NOT tests)
        list(APPEND thread_sources "${source}")
      endif()
    endforeach()
    if(NOT has_thread_tests)
      return()
    endif()
    set(sources ${thread_sources})
  endif()
  set(libs)
  foreach(lib ${TAV_AREA_LIBS_${area}})
    list(APPEND libs tav::${lib})
  endforeach()
  if(ARG_QT_APPLICATION)
    list(APPEND sources "${PROJECT_SOURCE_DIR}/tests/support/QtTestApplication.cpp")
  endif()
  add_executable(tav_${area}_tests ${sources})
  set_target_properties(tav_${area}_tests PROPERTIES TAV_TEST_CODE ON)
  target_compile_definitions(tav_${area}_tests PRIVATE TAV_TEST_BINARY="tav_${area}_tests")
  tav_relative_source_names(tav_${area}_tests)
  if(TAV_TSAN)
    add_dependencies(tav_tsan_tests tav_${area}_tests)
  endif()
  target_include_directories(tav_${area}_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(tav_${area}_tests PRIVATE ${libs} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  if("${area}_ui" IN_LIST TAV_AREA_LIBS_${area} OR "${area}" IN_LIST TAV_QT_AREAS)
    target_link_libraries(tav_${area}_tests PRIVATE Qt6::Test)
    set_target_properties(tav_${area}_tests PROPERTIES AUTOMOC ON)
    target_precompile_headers(tav_${area}_tests REUSE_FROM tav_qt_test_pch)
  else()
    target_precompile_headers(tav_${area}_tests REUSE_FROM tav_test_pch)
  endif()
  set(arguments --gtest_brief=1)
  set(test_name ${area})
  if(TAV_TSAN)
    # Under ThreadSanitizer only the tests of cross-thread code run: those whose
    # suite or test name contains "Threads".
    set(test_name ${area}_threads)
    list(APPEND arguments --gtest_filter=*Threads*)
  endif()
  set(environment "TAV_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${test_name} COMMAND tav_${area}_tests ${arguments})
    set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${environment}")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(shard_name ${test_name}_${number}_of_${ARG_SHARDS})
    add_test(NAME ${shard_name} COMMAND tav_${area}_tests ${arguments})
    set_tests_properties(${shard_name} PROPERTIES ENVIRONMENT
      "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
