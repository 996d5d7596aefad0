# A VERSIONINFO resource for a module, from the project version, so that
# Windows shows what a file is and which release it belongs to, and a host
# reads the version from the loaded module. windres compiles the script for
# Windows; natively sqlgate_rc puts it into a resource note of its own.

# Adds to target (a DLL or program) a version resource whose description is
# description.
function(sqlgate_add_version_resource target description)
    get_target_property(type ${target} TYPE)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    if(type STREQUAL "EXECUTABLE")
        set(SQLGATE_VERSION_FILE_TYPE VFT_APP)
        set(SQLGATE_VERSION_FILE ${name}${CMAKE_EXECUTABLE_SUFFIX})
    else()
        set(SQLGATE_VERSION_FILE_TYPE VFT_DLL)
        set(SQLGATE_VERSION_FILE
            ${CMAKE_SHARED_LIBRARY_PREFIX}${name}${CMAKE_SHARED_LIBRARY_SUFFIX})
    endif()
    set(SQLGATE_VERSION_NAME ${name})
    set(SQLGATE_VERSION_DESCRIPTION "${description}")
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${script} @ONLY)
    if(WIN32)
        target_sources(${target} PRIVATE ${script})
    else()
        sqlgate_add_resources(${target} ${script})
    endif()
endfunction()
