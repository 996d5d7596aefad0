# What a user installs, built by CPack. On Windows a zip: the driver and its
# data-access library, tools\ with the sqlgate command and the host runtime
# it needs, the Windows guide and the command's guide as text. Elsewhere a
# Debian package: the modules in lib/sqlgate, the sqlgate command, its man
# page and the package's documents.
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
    install(FILES ${PROJECT_SOURCE_DIR}/docs/WINDOWS.md ${SQLGATE_GUIDE_TEXT} DESTINATION .)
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
    install(FILES ${SQLGATE_MAN_PAGE} DESTINATION share/man/man1)
    # What Debian keeps for every package: the README, the copyright in the
    # machine-readable form and the changelog, compressed.
    set(SQLGATE_DOC_DIR share/doc/sqlgate)
    set(SQLGATE_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${SQLGATE_CHANGELOG} @ONLY)
    add_custom_command(
        OUTPUT ${SQLGATE_CHANGELOG}.gz
        COMMAND gzip -9nc ${SQLGATE_CHANGELOG} > ${SQLGATE_CHANGELOG}.gz
        DEPENDS ${SQLGATE_CHANGELOG}
        COMMENT "Compressing the package's changelog")
    add_custom_target(sqlgate_changelog DEPENDS ${SQLGATE_CHANGELOG}.gz)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/debian/copyright
                  ${SQLGATE_CHANGELOG}.gz DESTINATION ${SQLGATE_DOC_DIR})

    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "sqlgate project <sqlgate@users.noreply.example>")
    set(CPACK_DEBIAN_PACKAGE_SECTION database)
    # The extended description, under the summary.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "The database driver module a desktop host application loads to run its
three @Db formula functions (a column query, a lookup query and a command)
against ODBC data sources, with its data-access library over unixODBC and
the host runtime it needs, in /usr/lib/sqlgate.
.
The sqlgate command runs the same functions from the shell, one request a
run or many as JSON lines through one driver session (sqlgate batch), and
lists the data sources the driver manager knows (sqlgate sources).")
    # The shared libraries it links (C and C++ runtimes, unixODBC) as found
    # by dpkg-shlibdeps, and the ODBC configuration tools.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "odbcinst")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsqliteodbc | odbc-postgresql | odbc-mariadb")
endif()

add_custom_target(package_contents)
if(WIN32)
    add_dependencies(package_contents sqlgate rowlink nfolio sqlgate_command sqlgate_guide_text)
else()
    add_dependencies(package_contents sqlgate rowlink nfolio win32 sqlgate_command
                     sqlgate_man_page sqlgate_changelog)
endif()

include(CPack)
