# Install rules and the Debian package (scripts/package): the utility, the emulator and the
# companion tool in /opt/comunicacao-topdata, where SISTEMA.INI and the daily logs live beside
# the executable, and a systemd unit that runs the utility as its own system user.

set(TOPDATA_PASTA_INSTALACAO "opt/comunicacao-topdata")
install(TARGETS comunicacao-topdata emulador-rep relogio-topdata
        RUNTIME DESTINATION ${TOPDATA_PASTA_INSTALACAO})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/SISTEMA.INI.exemplo
        DESTINATION ${TOPDATA_PASTA_INSTALACAO})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/comunicacao-topdata.service
        DESTINATION lib/systemd/system)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "comunicacao-topdata")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Comunicação Topdata <suporte@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "keeps a time-and-attendance database and networked time clocks (REP) in step")
set(CPACK_PACKAGE_DESCRIPTION
    "Collects the punch records of every active clock into the database and hands each to the
application's import procedure, and sends the queued employees to the clocks. Runs as the
systemd service comunicacao-topdata; settings in /opt/comunicacao-topdata/SISTEMA.INI.
Also installs the clock emulator emulador-rep and the tool relogio-topdata.")
# The paths above are absolute once installed: the package's root is the file system's.
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
# Qt and the C++ runtime from the binaries' own links (dpkg-shlibdeps); then what is loaded at run
# time and no link shows: the offscreen platform (in libqt6gui6), the SQLite and ODBC drivers of
# Qt SQL, FreeTDS for SQL Server, and what the maintainer scripts call.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-odbc, tdsodbc, adduser, init-system-helpers (>= 1.54)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/postinst;${PROJECT_SOURCE_DIR}/packaging/prerm;${PROJECT_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
