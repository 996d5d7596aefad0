# What a user installs, built by CPack. On Windows a zip: the driver and its
# data-access library, tools\ with the sqlgate command and the host runtime
# it needs, and the Windows guide. Elsewhere a Debian package: the modules in
# lib/sqlgate, the sqlgate command and its man page.
set(CPACK_PACKAGE_NAME sqlgate)
set(CPACK_PACKAGE_VENDOR "sqlgate project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Database driver module for the host's @Db formula functions")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Packaging builds what the package holds (target package_contents), not
# every test program of the build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
    install(FILES $<TARGET_FILE:sqlgate> $<TARGET_FILE:rowlink> DESTINATION .)
    install(FILES $<TARGET_FILE:sqlgate_command> $<TARGET_FILE:nfolio> DESTINATION tools)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/WINDOWS.md DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME sqlgate-${PROJECT_VERSION}-win32)
else()
    set(SQLGATE_PACKAGE_MODULE_DIR lib/sqlgate)
    install(TARGETS sqlgate rowlink nfolio win32 LIBRARY DESTINATION ${SQLGATE_PACKAGE_MODULE_DIR})
    install(TARGETS sqlgate_command RUNTIME DESTINATION bin)
    # Installed, every module finds its neighbours in its own folder and the
    # command finds them in lib/sqlgate.
    set_target_properties(sqlgate rowlink nfolio win32 PROPERTIES INSTALL_RPATH "$ORIGIN")
    set_target_properties(sqlgate_command PROPERTIES
        INSTALL_RPATH "$ORIGIN/../${SQLGATE_PACKAGE_MODULE_DIR}")
    if(TARGET sqlgate_man_page)
        install(FILES ${SQLGATE_MAN_PAGE} DESTINATION share/man/man1)
    endif()

    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "sqlgate project")
    set(CPACK_DEBIAN_PACKAGE_SECTION database)
    # The shared libraries it links (C and C++ runtimes, unixODBC) as found
    # by dpkg-shlibdeps, and the ODBC configuration tools.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "odbcinst")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsqliteodbc | odbc-postgresql | odbc-mariadb")
endif()

add_custom_target(package_contents)
if(WIN32)
    add_dependencies(package_contents sqlgate rowlink nfolio sqlgate_command)
else()
    add_dependencies(package_contents sqlgate rowlink nfolio win32 sqlgate_command)
    if(TARGET sqlgate_man_page)
        add_dependencies(package_contents sqlgate_man_page)
    endif()
endif()

include(CPack)
