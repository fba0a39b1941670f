# Install rules and the Debian package (scripts/package): the utility, the emulator and the companion
# tool in /usr/bin, root's and not writable by the service; a systemd unit that runs the utility as
# its own system user with settings in /etc/comunicacao-topdata, state in /var/lib/comunicacao-topdata
# and daily logs in /var/log/comunicacao-topdata (made by the maintainer scripts, which also move the
# files of the 1.0 layout in /opt/comunicacao-topdata).

set(TOPDATA_MANTENEDOR "Equipe Comunicação Topdata <comunicacao-topdata@example.com>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

install(TARGETS comunicacao-topdata emulador-rep relogio-topdata RUNTIME DESTINATION usr/bin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/SISTEMA.INI.exemplo DESTINATION usr/share/comunicacao-topdata)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/comunicacao-topdata.service DESTINATION lib/systemd/system)

# The changelog and the manual pages, compressed as Debian wants them (gzip -9n: no name, no time).
set(_docs "${CMAKE_BINARY_DIR}/pacote-docs")
file(MAKE_DIRECTORY "${_docs}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in "${_docs}/changelog" @ONLY)
set(_comprimir "${_docs}/changelog")
foreach(_pagina comunicacao-topdata relogio-topdata emulador-rep)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${_pagina}.1 "${_docs}/${_pagina}.1" COPYONLY)
    list(APPEND _comprimir "${_docs}/${_pagina}.1")
endforeach()
foreach(_f IN LISTS _comprimir)
    execute_process(COMMAND gzip -9nf "${_f}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "gzip ${_f} failed")
    endif()
endforeach()
install(FILES "${_docs}/changelog.gz" ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION usr/share/doc/comunicacao-topdata)
install(FILES "${_docs}/comunicacao-topdata.1.gz" "${_docs}/relogio-topdata.1.gz" "${_docs}/emulador-rep.1.gz"
        DESTINATION usr/share/man/man1)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "comunicacao-topdata")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TOPDATA_MANTENEDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a time-and-attendance database and time clocks in step")
set(CPACK_PACKAGE_DESCRIPTION
    "Collects the punch records of every active networked Topdata time clock (REP)
into the time-and-attendance database and hands each to the application's
import procedure, and sends the queued employees to the clocks.
.
Runs as the systemd service comunicacao-topdata with its settings in
/etc/comunicacao-topdata/SISTEMA.INI. Also installs the clock emulator
emulador-rep and the companion tool relogio-topdata.")
# The paths above are absolute once installed: the package's root is the file system's.
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Qt and the C++ runtime from the binaries' own links (dpkg-shlibdeps); then what is loaded at run
# time and no link shows: the offscreen platform (in libqt6gui6), the SQLite and ODBC drivers of
# Qt SQL, FreeTDS for SQL Server, and what the maintainer scripts call.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, libqt6sql6-odbc, tdsodbc, adduser, init-system-helpers (>= 1.54)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/preinst;${PROJECT_SOURCE_DIR}/packaging/postinst;${PROJECT_SOURCE_DIR}/packaging/prerm;${PROJECT_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
