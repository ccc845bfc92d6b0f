# Where `cmake --install` puts the program and what comes with it, and the Debian package that
# `cpack -G DEB` makes of the same files (see docs/install.md).
include(GNUInstallDirs)

install(TARGETS oci-launcher oci-launcher-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/oci-launcher.1 docs/oci-launcher-check.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Not CMAKE_INSTALL_LIBDIR: on Debian that is lib/<multiarch triplet>, where systemd looks for
# no units.
# The template runs one launcher per folder below /var/lib/oci-launcher (several accounts or
# regions). The check's two units run the setup check as each of them would run the launcher.
install(FILES packaging/oci-launcher.service packaging/oci-launcher@.service
              packaging/oci-launcher-check.service packaging/oci-launcher-check@.service
        DESTINATION lib/systemd/system)
install(FILES .env.example DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME env.example)
# Side by side, so that the guide's links to install.md work where they are installed.
install(FILES docs/guide.md docs/install.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(OCIL_PACKAGE_MAINTAINER "oci-launcher developers <maintainers@oci-launcher.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
# Values reach CPackConfig.cmake escaped, quotes in the description included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME oci-launcher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${OCIL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "launches an OCI compute instance once capacity frees up")
# CPack puts the summary first and indents the rest as Debian's control files want it.
set(CPACK_PACKAGE_DESCRIPTION
    "oci-launcher gets one Oracle Cloud Infrastructure compute instance when the
cloud keeps answering \"Out of host capacity\": it walks the availability
domains of a region, launches on the first that has room, never exceeds the
number of instances allowed, and retries on a fixed period. It can post the
outcome to an ntfy topic. oci-launcher-check tells, before it is left
running, which setting, key, clock, subnet, image or shape would keep it from
ever launching.

The package includes a systemd service that runs it as its own system user,
a template of it that runs one launcher per folder, for several accounts
or regions on one machine, and a unit for each that runs the setup check
exactly as the service would run the launcher. The user guide is in
/usr/share/doc/oci-launcher.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# cpack names the host's architecture (dpkg --print-architecture) unless told otherwise; a cross
# build's package is for its target. dpkg-shlibdeps finds the target's libraries by the binary's
# own ELF class and machine, so Depends is computed for the target too.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OCIL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages (libc6, libcurl4, libssl3, libstdc++6, ...) from
# dpkg-shlibdeps; adduser for the maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
# The system's certificate store, which HTTPS needs unless OCI_DEFAULT_CERTS_PATH names one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ca-certificates)
# No conffiles: the units are overridden with drop-ins in /etc, and the settings live in the
# service's own folder, which the package does not ship.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/prerm
    ${CMAKE_CURRENT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
