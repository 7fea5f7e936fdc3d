# Makes the linker's version script from the list of exported names.
function(qmtrace_write_version_script list_file script)
    file(STRINGS ${list_file} rows REGEX "^ *[0-9]+ ")
    list(TRANSFORM rows REPLACE "^ *[0-9]+ +([A-Za-z0-9_]+).*" "    \\1")
    list(JOIN rows ";\n" names)
    file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n@names@;\n  local: *;\n};\n" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
endfunction()
