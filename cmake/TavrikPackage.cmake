# The installed runtime and its Debian package.
#
#   cmake --install <build> --prefix <P>    (make install PREFIX=<P>)
#     bin/OXTALRunner, bin/OXTALRunner64
#     lib/lib*.a, lib/tavrik/objects/        run-time, submodel and planar,
#                                            pneumatic libraries; template objects
#     include/tavrik/                        headers of generated code and submodels,
#                                            the callback records of a host
#     share/tavrik/                          data files the runs read ($TVK)
#     lib/cmake/Tavrik/                      find_package(Tavrik) and
#                                            tavrik_add_model_library
#     share/man/man1/                        the runners' manual page (OXTALRunner64.1.gz
#                                            a symbolic link to OXTALRunner.1.gz)
#     share/doc/tavrik/changelog.gz          the changelog (cmake/debian/changelog.in)
#   make package                             tavrik_<version>_amd64.deb, the same under /usr,
#                                            its programs stripped
#
# The target tavrik_installed_parts builds everything the installation holds.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TVK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavrik)
set(TVK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tavrik)
set(TVK_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tavrik)

# Targets offered to model code, with their names in the Tavrik:: namespace
# (the same names in the tree, through aliases, so that
# tavrik_add_model_library reads alike in both). The thermal-hydraulic and
# two-phase property libraries are part of the run-time library; their names
# are kept for models that state what they use.
set(tvk_exported_targets
  tavrik:tavrik tvk_submodels:submodels tvk_planar:planar tvk_pneumatics:pneumatics
  tvk_template_common:template_common tvk_template_implicit:template_implicit
  tvk_template_explicit:template_explicit tvk_standalone_glue:standalone_glue)
add_library(tvk_thermal_hydraulic_library INTERFACE)
add_library(tvk_two_phase_library INTERFACE)
target_link_libraries(tvk_thermal_hydraulic_library INTERFACE tavrik)
target_link_libraries(tvk_two_phase_library INTERFACE tavrik)
list(APPEND tvk_exported_targets tvk_thermal_hydraulic_library:thermal_hydraulic
     tvk_two_phase_library:two_phase)
# What a host of its own that loads model libraries and calls their exports
# builds with: the header of the two callback records it hands in, and the
# dynamic loader. It links no part of the run-time library.
add_library(tvk_host INTERFACE)
target_include_directories(tvk_host INTERFACE $<BUILD_INTERFACE:${TVK_SOURCE_ROOT}>
                                              $<INSTALL_INTERFACE:include/tavrik>)
target_link_libraries(tvk_host INTERFACE ${CMAKE_DL_LIBS})
list(APPEND tvk_exported_targets tvk_host:host)

set(tvk_installed_targets)
foreach(pair IN LISTS tvk_exported_targets)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 target)
  list(GET pair 1 name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  add_library(Tavrik::${name} ALIAS ${target})
  list(APPEND tvk_installed_targets ${target})
endforeach()

install(TARGETS ${tvk_installed_targets} EXPORT TavrikTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/tavrik/objects
  INCLUDES DESTINATION ${TVK_INSTALL_INCLUDEDIR})
install(TARGETS OXTALRunner OXTALRunner64 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT TavrikTargets NAMESPACE Tavrik:: DESTINATION ${TVK_INSTALL_CMAKEDIR})

# The headers that generated code and submodels include: the model
# descriptor and the generated-code support, the general submodels, the
# public entry header of each library, and what those include, each at its
# path in the tree (the installed targets search include/tavrik/runtime too,
# for the generated code's "kernel/kernel.h"); and the callback records a
# host hands to a model library.
set(tvk_public_headers
  interfaces/standalonesimulator/callback_records.h
  template/model_descriptor.h template/generated_support.h
  template/explicit/explicit_template.h
  template/submodels/general_submodels.h template/submodels/submodel_checks.h
  runtime/kernel/kernel.h
  runtime/kernel/adjacent.h runtime/kernel/atend.h runtime/kernel/disclog.h
  runtime/kernel/discontinuity.h runtime/kernel/dismath.h runtime/kernel/dp_state.h
  runtime/kernel/fatal_exit.h runtime/kernel/filenames.h runtime/kernel/global_system.h
  runtime/kernel/initial_state_register.h runtime/kernel/linear_analysis_auto.h
  runtime/kernel/locked_states.h runtime/kernel/messages.h runtime/kernel/model_params.h
  runtime/kernel/multimap.h runtime/kernel/perflog.h runtime/kernel/results_file.h
  runtime/kernel/run_flags.h runtime/kernel/run_params.h runtime/kernel/runstats.h
  runtime/kernel/slave_pipes.h runtime/kernel/text_utils.h runtime/kernel/wallclock.h
  runtime/solvers/linearise_dae.h runtime/solvers/linearise_ode.h
  runtime/solvers/sparse_matrix.h
  runtime/tables/tables.h
  runtime/tables/cubic_spline.h runtime/tables/grid_readers.h runtime/tables/linear_interp.h
  runtime/tables/linear_spline.h runtime/tables/linear_spline2d.h
  runtime/tables/multi_spline.h runtime/tables/ndrank.h runtime/tables/ndspline.h
  runtime/tables/other_readers.h runtime/tables/response_surface.h
  runtime/tables/table_files.h runtime/tables/table_store.h
  runtime/parameters/expression.h runtime/parameters/expression_objects.h
  runtime/parameters/global_params.h runtime/parameters/units.h
  libpn/pneumatics.h libpn/gas_props.h
  libraries/planar/planar.h libraries/planar/contact/contact.h
  libraries/thermal_hydraulic/thermal_hydraulic.h
  libraries/thermal_hydraulic/th_bode.h libraries/thermal_hydraulic/th_cavitation.h
  libraries/thermal_hydraulic/th_cavitation2.h libraries/thermal_hydraulic/th_fluid.h
  libraries/thermal_hydraulic/th_fluid_pti.h libraries/thermal_hydraulic/th_gas.h
  libraries/thermal_hydraulic/th_laws.h libraries/thermal_hydraulic/th_master_slave.h
  libraries/thermal_hydraulic/th_node.h libraries/thermal_hydraulic/th_register.h
  libraries/thermal_hydraulic/th_splines.h libraries/thermal_hydraulic/th_user.h
  libraries/two_phase/tpf_services.h libraries/two_phase/tpf_records.h)
foreach(header IN LISTS tvk_public_headers)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${TVK_SOURCE_ROOT}/${header} DESTINATION ${TVK_INSTALL_INCLUDEDIR}/${folder})
endforeach()

# Data files found through $TVK, in the folders of the tree; the installed
# runner takes share/tavrik for $TVK when the variable is not set.
install(DIRECTORY ${TVK_SOURCE_ROOT}/libpn/data/nasa_properties
        DESTINATION ${TVK_INSTALL_DATADIR}/libpn/data)
install(DIRECTORY ${TVK_SOURCE_ROOT}/libraries/thermal_hydraulic/data
        DESTINATION ${TVK_INSTALL_DATADIR}/libraries/thermal_hydraulic)

# The package's configuration, for the installation only (in the build tree
# it finds nothing beside it), configured where no find_package looks.
set(tvk_installed_config ${TVK_PACKAGE_CONFIG_DIR}/installed)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TavrikConfig.cmake.in
  ${tvk_installed_config}/TavrikConfig.cmake
  INSTALL_DESTINATION ${TVK_INSTALL_CMAKEDIR}
  PATH_VARS TVK_INSTALL_DATADIR)
write_basic_package_version_file(${tvk_installed_config}/TavrikConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${tvk_installed_config}/TavrikConfig.cmake ${tvk_installed_config}/TavrikConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/TavrikModelLibrary.cmake
              ${TVK_SOURCE_ROOT}/template/model_exports.map
        DESTINATION ${TVK_INSTALL_CMAKEDIR})

add_custom_target(tavrik_installed_parts)
add_dependencies(tavrik_installed_parts ${tvk_installed_targets} OXTALRunner OXTALRunner64)

# The Debian package: what the installation holds, under /usr. Its
# dependencies: the packages of the shared libraries the runners link (found
# by dpkg-shlibdeps), those of the libraries the static run-time library
# needs in every model library, and, recommended, what builds a model.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Batch runner and run-time libraries of lumped-parameter physical models")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavrik runs lumped-parameter, multi-domain physical models (1-D and planar
mechanics, pneumatics, thermal-hydraulic and two-phase fluids, signal
sources) as standalone batch simulations. The package holds the batch
runners OXTALRunner and OXTALRunner64, which load a model library and run
it from its start to its final time into a binary results file, and what a
user's model library is built with: the run-time library with its
submodel, planar, pneumatic, thermal-hydraulic and two-phase libraries,
the model template, their headers, the gas and fluid data files and the
CMake package (find_package(Tavrik), tavrik_add_model_library).")
set(CPACK_PACKAGE_CONTACT "Tavrik developers <tavrik@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs stripped, as Debian ships them (the static libraries and the
# template's objects keep their symbols: models link them).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "liblapack3, libblas3, libexpat1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cmake, g++, liblapack-dev, libblas-dev, libexpat1-dev")
# The runners' manual page and the changelog (signed by the package's
# contact), compressed as Debian has them (gzip -9, no name or time stamp,
# so that the package is reproducible). The changelog's latest entry must
# be this version. The one page serves both runners: OXTALRunner64.1.gz is a
# symbolic link to it (rather than a .so request, which man -l resolves only
# from the folder above man1/).
set(tvk_debian ${CMAKE_CURRENT_LIST_DIR}/debian)
file(STRINGS ${tvk_debian}/changelog.in tvk_changelog_head LIMIT_COUNT 1)
if(NOT tvk_changelog_head MATCHES "^tavrik \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${tvk_debian}/changelog.in: its latest entry (${tvk_changelog_head}) is "
                      "not version ${PROJECT_VERSION}; add an entry for it")
endif()
configure_file(${tvk_debian}/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
configure_file(${tvk_debian}/OXTALRunner.1 ${CMAKE_BINARY_DIR}/debian/OXTALRunner.1 COPYONLY)
find_program(TVK_GZIP gzip REQUIRED)
foreach(page changelog OXTALRunner.1)
  execute_process(COMMAND ${TVK_GZIP} -9nf ${CMAKE_BINARY_DIR}/debian/${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(CREATE_LINK OXTALRunner.1.gz ${CMAKE_BINARY_DIR}/debian/OXTALRunner64.1.gz SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/debian/OXTALRunner.1.gz ${CMAKE_BINARY_DIR}/debian/OXTALRunner64.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavrik)

include(CPack)
