# SPDX-License-Identifier: GPL-3.0-or-later
# Per-target build settings shared by every folder: warnings and sanitizers.

# Warnings are set per target, never globally, so third-party code is not affected.
function(tolvane_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual)
endfunction()

if(TOLVANE_SANITIZE)
  add_compile_options(-fsanitize=${TOLVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TOLVANE_SANITIZE})
endif()

# A library of ours: warnings on, namespaced alias tolvane::<name>.
function(tolvane_add_library name)
  add_library(tolvane_${name} ${ARGN})
  add_library(tolvane::${name} ALIAS tolvane_${name})
  tolvane_set_warnings(tolvane_${name})
endfunction()

# The project version for --version and the about texts, and the folder the documents are
# installed in, for --help to point at: link tolvane::version and use TOLVANE_VERSION and
# TOLVANE_DOC_DIR, string literals.
include(GNUInstallDirs)
set(TOLVANE_DOC_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/tolvane)
add_library(tolvane_version INTERFACE)
add_library(tolvane::version ALIAS tolvane_version)
target_compile_definitions(tolvane_version INTERFACE TOLVANE_VERSION="${PROJECT_VERSION}"
                                                     TOLVANE_DOC_DIR="${TOLVANE_DOC_DIR}")
