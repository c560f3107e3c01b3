# Helpers shared by every module's CMakeLists.txt.

# Programs find their settings, database, sounds and language files in their
# own directory, so everything installs into one program directory.
set(AW_PROGRAM_DIR lib/ampwarden)
# A system package keeps the state out of the program directory, which is
# read-only there: settings in /etc/ampwarden/, the database in
# /var/lib/ampwarden/, logs in /var/log/ampwarden/, each reached by a link
# in the program directory (packaging/CMakeLists.txt makes them).
option(AW_SYSTEM_LAYOUT "Install as a system package: state in /etc and /var, linked from the program directory" OFF)

# The version every program and library carries, from the project's version
# (the one place it is set): four parts, the missing ones 0.
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    set(AW_VERSION_${part} 0)
  else()
    set(AW_VERSION_${part} ${PROJECT_VERSION_${part}})
  endif()
endforeach()
set(AW_VERSION4 "${AW_VERSION_MAJOR}.${AW_VERSION_MINOR}.${AW_VERSION_PATCH}.${AW_VERSION_TWEAK}")
set(AW_PRODUCT_NAME "Ampwarden")
set(AW_COPYRIGHT "Copyright (C) the Ampwarden developers")

# aw_version_note(<target>): embeds the version block (cmake/versionnote.c.in)
# that COvFileVersion reads back from the file.
function(aw_version_note target)
  set(AW_TARGET_NAME ${target})
  set(note ${CMAKE_CURRENT_BINARY_DIR}/${target}_versionnote.c)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/versionnote.c.in ${note} @ONLY)
  target_sources(${target} PRIVATE ${note})
endfunction()

# aw_library(<target> SOURCES ... [LIBS ...]): one shared library per module
# folder. Headers sit beside the sources and are included as "<folder>/x.h".
function(aw_library target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  aw_version_note(${target})
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  install(TARGETS ${target} LIBRARY DESTINATION ${AW_PROGRAM_DIR})
endfunction()

# aw_program(<target> SOURCES ... [LIBS ...])
function(aw_program target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  aw_version_note(${target})
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  install(TARGETS ${target} RUNTIME DESTINATION ${AW_PROGRAM_DIR})
  # The installed programs, for the links made beside them.
  set_property(GLOBAL APPEND PROPERTY AW_INSTALLED_PROGRAMS ${target})
endfunction()

# aw_test(<target> SOURCES ... [LIBS ...] [LABELS ...] [NO_MAIN]): a
# GoogleTest binary registered with CTest. Each test gets its own
# AMPWARDEN_NAMESPACE so that tests running in parallel never share a channel;
# the name carries a token of the build tree too, so that two build trees of
# one machine (a normal and a sanitizer build, two checkouts) can run their
# suites at the same time.
string(MD5 AW_BUILD_TOKEN "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${AW_BUILD_TOKEN}" 0 6 AW_BUILD_TOKEN)
# scripts/test looks for the shared-memory objects a run left under this
# token.
file(WRITE ${CMAKE_BINARY_DIR}/aw_test_namespace "t${AW_BUILD_TOKEN}_\n")
function(aw_test target)
  cmake_parse_arguments(A "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  # Each test process takes a namespace of its own and removes what it left
  # under it (tests/support/testnamespace.cpp).
  if(NOT TARGET aw_test_namespace)
    add_library(aw_test_namespace OBJECT ${PROJECT_SOURCE_DIR}/tests/support/testnamespace.cpp)
  endif()
  add_executable(${target} ${A_SOURCES} $<TARGET_OBJECTS:aw_test_namespace>)
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests)
  if(A_NO_MAIN)
    target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  else()
    target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(env "AMPWARDEN_NAMESPACE=t${AW_BUILD_TOKEN}_${target}_"
          "AW_TEST_NAMESPACE=t${AW_BUILD_TOKEN}_${target}_" ${A_ENV})
  # A case's name is the one its table gives it, never a dump of its bytes
  # (which held pointers, so names changed from build to build).
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    TEST_LIST ${target}_TESTS
    PROPERTIES TIMEOUT ${A_TIMEOUT})
  # The labels and the environment are set on the discovered tests by a file
  # of their own, which CTest reads after the list: gtest_discover_tests
  # passes its PROPERTIES on as one flat list, in which a list value (two
  # labels, two variables) lost all but its first element.
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${props}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
    "    LABELS [==[${A_LABELS}]==] ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# aw_test_desktop(<target>): the test starts desktops of its own
# (tests/support/xsession.h), with the X helper they need.
function(aw_test_desktop target)
  target_compile_definitions(${target} PRIVATE AWTEST_XTOOL_PATH="$<TARGET_FILE:awtest_xtool>")
  add_dependencies(${target} awtest_xtool)
endfunction()

# aw_tests_in_dir(<prefix> LIBS ...): every "*_test.cpp" of the calling folder
# becomes its own test binary "<prefix>_<name>", linked with LIBS. Files that
# need something special are registered with aw_test directly and listed in
# EXCLUDE.
function(aw_tests_in_dir prefix)
  cmake_parse_arguments(A "" "" "LIBS;EXCLUDE;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(name ${t} NAME_WE)
    get_filename_component(file ${t} NAME)
    if(file IN_LIST A_EXCLUDE)
      continue()
    endif()
    aw_test(${prefix}_${name} SOURCES ${t} LIBS ${A_LIBS} LABELS ${prefix} ${A_LABELS})
  endforeach()
endfunction()

# aw_module_sources(<var>): the .cpp files of the calling folder.
macro(aw_module_sources var)
  file(GLOB ${var} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
endmacro()

# aw_fuzzer(<target> SOURCES ... [SECONDS n] [ARGS ...]): a libFuzzer target
# over the given sources (the parser under test, compiled in, not linked as a
# library), run by CTest for n seconds (default 60) with the label "fuzz".
# Built only with -DAW_FUZZ=ON under clang; scripts/test has a pass for it.
if(AW_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT TARGET aw_fuzzers)
  add_custom_target(aw_fuzzers)
endif()
function(aw_fuzzer target)
  if(NOT (AW_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    return()
  endif()
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;ARGS;LIBS" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS 60)
  endif()
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  add_dependencies(aw_fuzzers ${target})
  math(EXPR limit "${A_SECONDS} * 3 + 60")
  add_test(NAME ${target}
    COMMAND ${target} -max_total_time=${A_SECONDS} -rss_limit_mb=1024 -print_final_stats=1
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ ${A_ARGS})
  set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
