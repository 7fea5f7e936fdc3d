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

# pkg-config wants paths relative to its prefix variable where the install folders allow it.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
    set(pc_libdir ${CMAKE_INSTALL_LIBDIR})
else()
    set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
    set(pc_includedir ${CMAKE_INSTALL_INCLUDEDIR})
else()
    set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/qmtrace.pc.in ${PROJECT_BINARY_DIR}/qmtrace.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qmtrace.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
