# Helpers shared by the subsystem folders.
#
# tvk_runtime_part(<name> SOURCES <files...>)
#   Compiles the sources (paths from the calling folder) into an object
#   library <name> and adds its objects to the one static run-time library
#   `tavrik` that every model library links.
#
# tvk_add_gtest(<name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>]
#               [PROPERTIES <ctest properties...>])
#   A GoogleTest executable registered with ctest (one ctest entry per test,
#   each with the properties given).
#   It is compiled with TVK_SOURCE_DIR (the source tree), TVK_BINARY_DIR (the
#   build tree) and TVK_BIN_DIR (where the runner and model libraries land).
#
# tvk_warn_shadow(<target>)
#   Shadowed names are errors in the target's own sources (below).

get_filename_component(TVK_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Every header of the project is named from one root, the source root
# ("runtime/kernel/kernel.h", "libraries/planar/planar.h", "tests/...").
# Generated model code names the run-time headers by their subsystem folder
# ("kernel/kernel.h", "solvers/linearise_dae.h"), so the targets that
# compile it search runtime/ too: model libraries (tavrik_add_model_library)
# and the test and benchmark programs that link a model's code
# (tvk_generated_code_includes).

# tvk_public_includes(<target>)
#   The include folders of a library that model code links: the source root
#   in the tree; include/tavrik once installed, and include/tavrik/runtime
#   for the generated code of users' models.
function(tvk_public_includes target)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${TVK_SOURCE_ROOT}>
    $<INSTALL_INTERFACE:include/tavrik> $<INSTALL_INTERFACE:include/tavrik/runtime>)
endfunction()

# tvk_generated_code_includes(<target>)
#   The include folder of generated model code in the tree, for a target
#   that compiles such code.
function(tvk_generated_code_includes target)
  target_include_directories(${target} PRIVATE ${TVK_SOURCE_ROOT}/runtime)
endfunction()

# tvk_warn_shadow(<target>)
#   Compiles the target's own sources with -Wshadow and makes every such
#   warning an error, so that a declaration that hides another name (a local
#   hiding a member, a parameter or an outer local) fails the build.
function(tvk_warn_shadow target)
  target_compile_options(${target} PRIVATE -Wshadow -Werror=shadow)
endfunction()

function(tvk_runtime_part name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES")
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SOURCES)
    message(FATAL_ERROR "tvk_runtime_part(${name}): give the sources as SOURCES <files...>")
  endif()
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${TVK_SOURCE_ROOT})
  target_compile_options(${name} PRIVATE -fvisibility=hidden)
  set_property(GLOBAL APPEND PROPERTY TVK_RUNTIME_PARTS ${name})
endfunction()

function(tvk_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${TVK_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  # Tests find fixtures and built programs through these two paths.
  target_compile_definitions(${name} PRIVATE
    TVK_SOURCE_DIR="${TVK_SOURCE_ROOT}" TVK_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TVK_BIN_DIR="${TVK_OUTPUT_DIR}")
  set(props ${ARG_PROPERTIES})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props})
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
macro(tvk_add_test_subdirs)
  file(GLOB _tvk_subs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _tvk_subs)
  foreach(_tvk_sub IN LISTS _tvk_subs)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_tvk_sub} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_tvk_sub}/CMakeLists.txt)
      add_subdirectory(${_tvk_sub})
    endif()
  endforeach()
endmacro()
