# Writes the pkg-config file for the prefix of this install. Its folders are plain absolute paths
# (no "..", no doubled slash): a host's build copies them as they stand, into its run path too.
# Set by the caller: pc_template, pc_output, pc_libdir, pc_includedir (each relative to the
# prefix or absolute), PROJECT_DESCRIPTION, PROJECT_VERSION.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE pc_prefix)
string(REGEX REPLACE "(.)/+$" "\\1" pc_prefix "${pc_prefix}")
foreach(kind LIBDIR INCLUDEDIR)
    string(TOLOWER ${kind} name)
    cmake_path(ABSOLUTE_PATH pc_${name} BASE_DIRECTORY "${pc_prefix}" NORMALIZE
               OUTPUT_VARIABLE pc_${kind})
    string(REGEX REPLACE "(.)/+$" "\\1" pc_${kind} "${pc_${kind}}")
endforeach()
configure_file("${pc_template}" "${pc_output}" @ONLY)
