# `cpack -G DEB` (scripts/package): veltrane_<version>_<arch>.deb, holding what
# cmake/Install.cmake installs, with the prefix /usr. Its dependencies are the shared libraries
# the programs link, as dpkg-shlibdeps finds them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Veltrane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian's tools expect programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Veltrane software <${VELTRANE_SOFTWARE_MAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELTRANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "front panel of the Veltrane DDS signal generator
The desktop front panel of the Veltrane DDS signal generator, drawn like the
instrument: seven-segment displays, knobs, arrow pads, a keypad and LED
buttons. Every setting goes to the generator over a serial port the moment it
changes; setting memories and the last state are kept in an INI file, and a
clock dialog computes and flashes the generator's DDS clock.
.
Also veltrane-ctl, which sets the generator from a shell script, and
veltrane-sim, a virtual generator on a pseudo-terminal to try the panel
without hardware.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The displays' text is laid out for these fonts' widths; the panel runs with others too.
# rpcbind lets VISA INSTR clients and discovery find the remote control's VXI-11 port.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core, rpcbind")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The service's settings belong to the administrator: /etc/default/veltrane-serve, kept by dpkg
# as a conffile across upgrades.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianConffiles.cmake)
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/conffiles ${PROJECT_BINARY_DIR}/dist/conffiles
               COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/dist/conffiles)

include(CPack)
