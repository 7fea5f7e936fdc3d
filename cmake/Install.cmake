# What `cmake --install` puts in place: the versioned library, the dialog module beside it (the
# library loads it from its own folder), the public headers, a CMake package that gives the
# target qmtrace::qmtrace, and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(qmtrace PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS qmtrace EXPORT qmtraceTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
if(TARGET qmtrace_dialogs)
    install(TARGETS qmtrace_dialogs LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qmtrace
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qmtrace)
install(EXPORT qmtraceTargets NAMESPACE qmtrace:: DESTINATION ${package_dir}
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qmtraceConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qmtraceConfig.cmake
                              INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qmtraceConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qmtraceConfig.cmake
              ${PROJECT_BINARY_DIR}/qmtraceConfigVersion.cmake
        DESTINATION ${package_dir} COMPONENT development)

# The pkg-config file finds its prefix from where it lies, so an installed tree can be moved.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
set(pc_prefix "\${pcfiledir}/${pc_to_prefix}")
foreach(kind LIBDIR INCLUDEDIR)
    file(RELATIVE_PATH relative ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_${kind}})
    set(pc_${kind} "\${prefix}/${relative}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/qmtrace.pc.in ${PROJECT_BINARY_DIR}/qmtrace.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qmtrace.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
