# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows release archive: `cpack -G ZIP` in a build for Windows (or
# scripts/win-zip) makes ondivox-win-<version>-win64.zip with one folder of
# ondivox-win.exe, ondivox-ctl.exe (its console companion), README.txt
# (wiring, COM ports, the diagnostic lines, the console program) and
# LICENSE.txt.  The texts get Windows line ends.

set(ONDIVOX_WIN_DOCS ${CMAKE_CURRENT_BINARY_DIR}/windows)
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${ONDIVOX_WIN_DOCS}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
# configure_file would take LICENSE for a template: its text is copied line
# end by line end instead.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${ONDIVOX_WIN_DOCS}/LICENSE.txt "${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${ONDIVOX_WIN_DOCS}/README.txt ${ONDIVOX_WIN_DOCS}/LICENSE.txt DESTINATION . COMPONENT ondivox-win)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ondivox-win)
set(ONDIVOX_WIN_ZIP_NAME ondivox-win-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_FILE_NAME ${ONDIVOX_WIN_ZIP_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
