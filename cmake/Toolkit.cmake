# SPDX-License-Identifier: GPL-3.0-or-later
# The toolkit as found by FindwxWidgets (point it elsewhere with
# -DwxWidgets_CONFIG_EXECUTABLE=/opt/wx-2.8/bin/wx-config).
#
# Gives the interface target ondivox_toolkit and ONDIVOX_WX_VERSION.

add_library(ondivox_toolkit INTERFACE)
target_include_directories(ondivox_toolkit SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(ondivox_toolkit INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(ondivox_toolkit INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(ondivox_toolkit INTERFACE ${wxWidgets_LIBRARIES})

if(wxWidgets_VERSION_STRING)
  set(ONDIVOX_WX_VERSION ${wxWidgets_VERSION_STRING})
else()
  execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --version
                  OUTPUT_VARIABLE ONDIVOX_WX_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# Releases 3.x still offer char* -> wxString conversions that 2.8 lacks;
# turning them off here makes such a use fail on every build, not only 2.8.
if(ONDIVOX_WX_VERSION VERSION_GREATER_EQUAL 3.1)
  target_compile_definitions(ondivox_toolkit INTERFACE wxNO_IMPLICIT_WXSTRING_ENCODING)
endif()

# GTK ports need GTK's own headers (src/window/toolkit.cpp): the program name, the
# entry padding rule and, on wx 2.8, the message box; and GIO's GDBus, which
# GLib brings to GTK 2 and 3 alike, for the session bus (src/window/mpris.cpp).
execute_process(COMMAND ${wxWidgets_CONFIG_EXECUTABLE} --selected-config
                OUTPUT_VARIABLE ONDIVOX_WX_CONFIG OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(ONDIVOX_WX_CONFIG MATCHES "gtk([23])")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-${CMAKE_MATCH_1}.0)
  target_link_libraries(ondivox_toolkit INTERFACE PkgConfig::GTK)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
endif()

# wx-config gives no run path.  A toolkit in a private prefix (scripts/toolkits)
# needs one, so that the programs and tests start without LD_LIBRARY_PATH,
# from the build tree and from an install.  The install path serves both:
# CMake's own build path would end in an empty entry, the current directory.
foreach(dir IN LISTS wxWidgets_LIBRARY_DIRS)
  if(NOT dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES AND NOT dir IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES)
    list(APPEND CMAKE_INSTALL_RPATH ${dir})
    set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
  endif()
endforeach()

message(STATUS "Toolkit: wxWidgets ${ONDIVOX_WX_VERSION} (${ONDIVOX_WX_CONFIG})")
