# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the AppStream metadata from its template.
#
#   cmake -DIN=template -DOUT=file -DVERSION=x.y.z [-DSCREENSHOT_URL=https://...] -P metainfo.cmake
#
# AppStream takes screenshots only as web addresses, so the window's picture
# (docs/ondivox.png in the repository) goes in only when its published
# address is given.
set(ONDIVOX_METAINFO_SCREENSHOTS "")
if(SCREENSHOT_URL)
  string(CONCAT ONDIVOX_METAINFO_SCREENSHOTS
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The main window showing the channel and frequency that the receiver reports</caption>\n"
    "      <image>${SCREENSHOT_URL}</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
set(PROJECT_VERSION ${VERSION})
configure_file(${IN} ${OUT} @ONLY)
