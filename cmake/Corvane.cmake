# Shared build rules: warnings, sanitizers, library/test/fuzz helpers.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/CorvanePackage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/CorvaneContent.cmake)
set(CORVANE_METADATA_DIR ${PROJECT_SOURCE_DIR}/Apps/Client/HotUpdate/metadata)

set(CORVANE_WARNINGS -Wall -Wextra)
if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CORVANE_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # clang 14 cannot emit the function-type check for some coroutine frames ("cannot represent a
  # difference across sections") once coverage is on; every other check stays.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Shared libraries by default: game code loaded at run time links the same libraries and so sees
# the host's one reflection registry, global manager, pools and per-type codec slots (static
# libraries would give it copies of all of them). Symbols keep default visibility, which the
# game library needs; -fno-semantic-interposition lets calls inside a library bind directly (no
# PLT detour on hot paths) while data, including every inline per-type slot, is still resolved
# once for the whole process. The fuzz tree links statically.
set(CORVANE_LIBRARY_KIND STATIC)
if(CORVANE_SHARED AND NOT CORVANE_FUZZ)
  set(CORVANE_LIBRARY_KIND SHARED)
endif()

# corvane_include_root(<target> <prefix> <folder>)
# Makes the headers of <folder> includable as <prefix>/<File>.h (e.g. corvane/net/wire/...) for
# <target> and everything linking it, the same way inside the tree as from an installed package:
# the build tree gets a link <prefix> -> <folder> under the target's own include root, and the
# install copies the folder's headers to include/<prefix>. A target sees only its own roots and
# those of the targets it links, so a header of a layer above does not compile.
function(corvane_include_root target prefix folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${prefix} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${prefix})
    file(CREATE_LINK ${folder} ${root}/${prefix} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
  install(DIRECTORY ${folder}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${prefix} FILES_MATCHING PATTERN "*.h")
endfunction()

# corvane_library(<name> [ROOT <prefix>] [EXCLUDE <subfolders...>] [DEPS <targets...>]
#                 [COMPONENT <component>])
# One library (shared or static, see above) from every .cpp below the calling folder, except the
# EXCLUDE subfolders (which build targets of their own). With ROOT, the folder's headers are
# included as <ROOT>/<File>.h (see corvane_include_root); a target made without one shares the
# root of the library it extends. The library is installed and exported as Corvane::<name without
# "corvane_"> in the package component COMPONENT, by default its layer's (see CorvanePackage.cmake).
function(corvane_library name)
  cmake_parse_arguments(ARG "" "ROOT;COMPONENT" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
    list(FILTER headers EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(sources)
    add_library(${name} ${CORVANE_LIBRARY_KIND} ${sources} ${headers})
    if(CORVANE_LIBRARY_KIND STREQUAL "SHARED")
      target_compile_options(${name} PRIVATE -fno-semantic-interposition)
      set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
      corvane_install_runpath(${name})
    endif()
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  string(REPLACE "corvane_" "" short ${name})
  add_library(Corvane::${short} ALIAS ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${short})  # Corvane::udp, as inside the build
  target_include_directories(${name} ${scope} $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  if(ARG_ROOT)
    corvane_include_root(${name} ${ARG_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_compile_features(${name} ${scope} cxx_std_20)
  if(sources)
    target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
  corvane_export(${name} "${ARG_COMPONENT}")
endfunction()

# corvane_game_host(<target>): an executable that loads game libraries. It exports its symbols so
# that per-type slots (codec slots, pools, singletons) instantiated in the program itself are the
# ones a loaded library binds to, instead of the library carrying its own copies.
function(corvane_game_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# corvane_test(<name> LIBS <targets...>): one GoogleTest executable from every .cpp below the
# calling folder, registered in CTest test by test.
function(corvane_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(CORVANE_FUZZ)
    # The clang tree builds only a folder's sanitizer tests; the whole program is declared (not
    # built) so that what the folder adds to it still configures.
    add_executable(${name} EXCLUDE_FROM_ALL ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# corvane_fuzz(<name> SOURCES <files...> LIBS <targets...> [RUNS <n>] [CORPUS <dir>])
# With CORVANE_FUZZ on, builds a libFuzzer executable. In the normal build, registers a
# bounded run (fixed seed) in CTest that first builds the fuzz tree with clang.
function(corvane_fuzz name)
  cmake_parse_arguments(ARG "" "RUNS;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 200000)
  endif()
  if(CORVANE_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  corvane_clang_tree(fuzz_dir)
  if(NOT fuzz_dir)
    return()
  endif()
  set(args -runs=${ARG_RUNS} -seed=1 -max_len=4096 -rss_limit_mb=4096)
  if(ARG_CORPUS)
    list(APPEND args ${ARG_CORPUS})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${fuzz_dir}/bin/${name} ${args})
  set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED corvane_fuzz TIMEOUT 900)
endfunction()

# corvane_clang_tree(<out-var>): the folder of the clang tree (ASan + UBSan, fuzzer
# instrumentation) that the fuzz.build step configures and builds at test time, registering that
# step once; empty when those runs are off (CORVANE_FUZZ_TESTS) or clang is missing.
function(corvane_clang_tree out)
  set(${out} "" PARENT_SCOPE)
  find_program(CORVANE_CLANGXX clang++)
  if(NOT CORVANE_FUZZ_TESTS OR NOT CORVANE_CLANGXX)
    return()
  endif()
  set(fuzz_dir ${PROJECT_BINARY_DIR}/fuzz)
  # One build step for all fuzz targets (if(TEST) only sees the current directory).
  get_property(have_build GLOBAL PROPERTY CORVANE_FUZZ_BUILD_ADDED)
  if(NOT have_build)
    set_property(GLOBAL PROPERTY CORVANE_FUZZ_BUILD_ADDED TRUE)
    find_program(CORVANE_CLANG clang)
    add_test(NAME fuzz.build COMMAND ${CMAKE_COMMAND}
      -DSRC=${PROJECT_SOURCE_DIR} -DBIN=${fuzz_dir} -DCXX=${CORVANE_CLANGXX} -DCC=${CORVANE_CLANG}
      "-DLAYERS=${CORVANE_LAYERS}" -P ${PROJECT_SOURCE_DIR}/cmake/BuildFuzz.cmake)
    set_tests_properties(fuzz.build PROPERTIES FIXTURES_SETUP corvane_fuzz TIMEOUT 1800)
  endif()
  set(${out} ${fuzz_dir} PARENT_SCOPE)
endfunction()

# corvane_sanitizer_test(<name> SOURCES <files...> LIBS <targets...>)
# GoogleTest sources whose faults only AddressSanitizer shows (use after free in teardown). They
# stay in the layer's normal test program as well; the clang tree of the fuzz step also builds
# them into the program <name>, with ASan and UBSan, and the normal build runs that program as
# the CTest entry fuzz.asan.<name> once the tree is built (named fuzz.* so that `-E '^fuzz'`
# skips the clang tree while iterating).
function(corvane_sanitizer_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(CORVANE_FUZZ)
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    return()
  endif()
  corvane_clang_tree(fuzz_dir)
  if(NOT fuzz_dir)
    return()
  endif()
  add_test(NAME fuzz.asan.${name} COMMAND ${fuzz_dir}/bin/${name})
  set_tests_properties(fuzz.asan.${name} PROPERTIES FIXTURES_REQUIRED corvane_fuzz TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=halt_on_error=1:detect_stack_use_after_return=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()
