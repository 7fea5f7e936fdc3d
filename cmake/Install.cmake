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

# The pkg-config file is written at install time, when the prefix (`--prefix`) is known.
install(CODE "
    set(pc_template [[${PROJECT_SOURCE_DIR}/cmake/qmtrace.pc.in]])
    set(pc_output [[${PROJECT_BINARY_DIR}/qmtrace.pc]])
    set(pc_libdir [[${CMAKE_INSTALL_LIBDIR}]])
    set(pc_includedir [[${CMAKE_INSTALL_INCLUDEDIR}]])
    set(PROJECT_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
    set(PROJECT_VERSION [[${PROJECT_VERSION}]])
    include([[${PROJECT_SOURCE_DIR}/cmake/WritePkgConfig.cmake]])
    " COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/qmtrace.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
