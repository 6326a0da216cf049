# Building a model library <model>_.dll: the generated code of one model (and
# the user's own submodels) linked with the model template, the general
# submodels and the run-time library. The same file serves the project's own
# models (included from the source tree) and users' models (installed beside
# TavrikConfig.cmake), so that both are built with the same flags.
#
#   tavrik_add_model_library(<model> [KIND implicit|explicit]
#                            SOURCES <files...> [LIBRARIES <libraries...>])
#
# KIND picks the template variant the generated code was written for:
# `implicit` (the default: residual form, DAE driver; the descriptor made by
# TVK_IMPLICIT_MODEL_DESCRIPTOR) or `explicit` (derivative form, ODE driver
# and fixed-step path; TVK_EXPLICIT_MODEL_DESCRIPTOR). LIBRARIES names the
# submodel libraries the model calls besides the general submodels
# (Tavrik::planar, Tavrik::pneumatics, ...).
#
# Expects the targets Tavrik::tavrik, Tavrik::submodels,
# Tavrik::template_common, Tavrik::template_<kind>, Tavrik::standalone_glue
# and the global property TAVRIK_MODEL_EXPORTS_MAP (the linker version script
# of the exported interface). The global property
# TAVRIK_GENERATED_CODE_INCLUDES, when set, names further include folders of
# the generated code (in the source tree, the folder of the run-time
# headers; the installed targets carry theirs).

# The flags that make a model library what the runner expects: strict IEEE
# arithmetic (no contraction into FMA, no fast-math), C++20, hidden
# visibility with exactly the exports of the version script, and every
# symbol resolved when the library is linked. Lean for loading: the sections
# the exports do not reach are dropped and only the shared libraries it
# calls are needed. The library's calls of its own exported functions (an
# export that calls another one, TVKGetSizes, TVKSetUpFixedStepSolver) are
# bound to its own code when it is linked (-Bsymbolic-functions): otherwise
# the dynamic loader takes the first definition of the name in the process,
# that of another model library loaded before it with RTLD_GLOBAL or linked
# into the host, and the call answers for, or restarts, that other model.
function(tavrik_model_library_options target)
  get_property(exports_map GLOBAL PROPERTY TAVRIK_MODEL_EXPORTS_MAP)
  if(NOT exports_map)
    message(FATAL_ERROR "tavrik_add_model_library: the exports map of the model template is not known")
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports_map})
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math
                         -ffunction-sections -fdata-sections)
  # A project without a build type gets the optimisation of the installed
  # run-time library.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(NOT multi_config AND NOT CMAKE_BUILD_TYPE)
    separate_arguments(release_flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS_RELEASE}")
    target_compile_options(${target} PRIVATE ${release_flags})
  endif()
  target_link_options(${target} PRIVATE "-Wl,--version-script=${exports_map}"
                      "-Wl,-Bsymbolic-functions" "-Wl,--gc-sections" "-Wl,--as-needed" "-Wl,-O1")
  # clang leaves its sanitizers' run-time to the executable that loads the
  # library, so an instrumented library cannot have every symbol resolved.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (TVK_SANITIZE OR TVK_BUILD_FUZZ)))
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
endfunction()

function(tavrik_add_model_library model)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "KIND" "SOURCES;LIBRARIES")
  set(where "tavrik_add_model_library(${model})")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${where}: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_KIND)
    set(ARG_KIND implicit)
  endif()
  if(NOT ARG_KIND MATCHES "^(implicit|explicit)$")
    message(FATAL_ERROR "${where}: KIND must be implicit or explicit, not '${ARG_KIND}'")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "${where}: no SOURCES given: name the generated code of the model")
  endif()
  foreach(source IN LISTS ARG_SOURCES)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(generated "${path}" GENERATED)
    if(NOT generated AND NOT EXISTS "${path}")
      message(FATAL_ERROR "${where}: source file ${source} does not exist (${path})")
    endif()
  endforeach()
  set(target ${model}_)
  add_library(${target} SHARED ${ARG_SOURCES}
    $<TARGET_OBJECTS:Tavrik::template_common>
    $<TARGET_OBJECTS:Tavrik::standalone_glue>
    $<TARGET_OBJECTS:Tavrik::template_${ARG_KIND}>)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME "${model}_")
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} Tavrik::submodels Tavrik::tavrik)
  get_property(generated_includes GLOBAL PROPERTY TAVRIK_GENERATED_CODE_INCLUDES)
  if(generated_includes)
    target_include_directories(${target} PRIVATE ${generated_includes})
  endif()
  tavrik_model_library_options(${target})
endfunction()
