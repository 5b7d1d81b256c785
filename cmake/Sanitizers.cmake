# SPDX-License-Identifier: GPL-3.0-or-later
# ONDIVOX_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer on
# every target of the project (the toolkit and GoogleTest stay as Debian
# built them).  Any finding ends the process with an error.  Every
# executable also gets the runtime defaults of tests/sanitizers, so it
# picks up the suppressions however it is started (ctest, a harness, by
# hand, as another user): LeakSanitizer's are built into the executable
# from tests/sanitizers/lsan.supp, so no file is read at run time and no
# path needs to be readable by the user that runs it.  UBSan has none: its
# suppressions apply only to recoverable checks, and none recovers here.

set(ONDIVOX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${ONDIVOX_SANITIZE_FLAGS})
add_link_options(${ONDIVOX_SANITIZE_FLAGS})

function(ondivox_sanitizer_defaults_in directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${ONDIVOX_SANITIZER_DEFAULTS})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    ondivox_sanitizer_defaults_in(${subdirectory})
  endforeach()
endfunction()

set(ONDIVOX_SANITIZER_DIR ${PROJECT_SOURCE_DIR}/tests/sanitizers)
set(ONDIVOX_SANITIZER_DEFAULTS ${PROJECT_BINARY_DIR}/sanitizer_runtime_defaults.cpp)
# lsan.supp's entries (its comments left out) as one C string literal.
file(STRINGS ${ONDIVOX_SANITIZER_DIR}/lsan.supp _ondivox_lsan_entries REGEX "^[a-z_]+:")
list(TRANSFORM _ondivox_lsan_entries REPLACE "([\\\"])" "\\\\\\1")
list(JOIN _ondivox_lsan_entries "\\n" ONDIVOX_LSAN_SUPPRESSIONS)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ONDIVOX_SANITIZER_DIR}/lsan.supp)
configure_file(${ONDIVOX_SANITIZER_DIR}/runtime_defaults.cpp.in ${ONDIVOX_SANITIZER_DEFAULTS} @ONLY)

# Runs once every directory has defined its targets.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL ondivox_sanitizer_defaults_in ${PROJECT_SOURCE_DIR})
