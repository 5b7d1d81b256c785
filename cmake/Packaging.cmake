# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: scripts/deb (or `cpack` in a build directory) makes
# ondivox_<version>_<arch>.deb with ondivox-wx30, ondivox-ctl (its
# command-line companion, with a bash completion), the simulated receiver
# radiosim (so the program can be tried without hardware) and the desktop
# files.  ondivox-wx28 is the same program on an older toolkit API and stays
# out of it.  Runtime dependencies come from the built binaries through
# dpkg-shlibdeps (Debian: dpkg-dev).

if(NOT TARGET ondivox-wx30)
  message(STATUS "Debian package skipped: it is built around ondivox-wx30")
  return()
endif()

# The same name and address as in packaging/changelog.
set(ONDIVOX_MAINTAINER "The Ondivox developers <ondivox@example.org>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remote control for an FM radio receiver on a serial line")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(CMAKE_VERSION VERSION_LESS 3.19)
  # No pre-build scripts before 3.19: CPack's own stripping leaves the
  # .comment section, which lintian notes.
  set(CPACK_STRIP_FILES ON)
else()
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebStrip.cmake)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ondivox-wx30 ondivox-ctl radiosim)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ONDIVOX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary on the Description line and indents this below it,
# with an empty line turned into dpkg's " ." paragraph mark.
set(CPACK_PACKAGE_DESCRIPTION "Ondivox controls an FM radio receiver module attached by a USB serial
adapter, a USB modem-class port or a plain serial port at 9600 baud, 8N1.
Its one small window looks like the receiver's front panel: buttons for
volume, search and channel, and displays for the channel and frequency
that the receiver reports.  At start-up it finds the receiver by probing
the usual serial ports.

ondivox-ctl does the same from a terminal or a script, one command a run:
find the receiver, print its channel and frequency (also as JSON), follow
its reports, or send it a command.

The package also carries radiosim, a simulated receiver on a
pseudo-terminal, for trying the program without hardware.")

include(CPack)
