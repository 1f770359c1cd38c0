# SPDX-License-Identifier: GPL-3.0-or-later
# CPack's DEB generator: `cpack` in a build folder makes tolvane_VERSION_ARCH.deb from what
# `cmake --install` puts under /usr, stripped, with its library dependencies found by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tolvane developers")
set(CPACK_PACKAGE_CONTACT "Tolvane developers <developers@tolvane.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories 0755 whatever the umask of the machine that builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tolvane_0.1.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tolvane.org/")
# The Qt platform plugins are a separate package that the libraries do not pull in: without
# them the window programs cannot open a window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The synopsis, then the extended description (CPack indents it; an empty line becomes " .").
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-device drawing board for a big screen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tolvane shows on a computer's screen or projector what is drawn on another
device on the same local network: freehand strokes, colours, pen widths,
backgrounds, clears and undos arrive as they are drawn.

This package contains tolvane-desktop, the program that shows the board in
a window or full screen, tolvane-draw, a drawing client for a second PC,
tolvane-send, which lists desktops and sends them recordings from the
command line, and tolvane-render, which renders a recording to a PNG image.")

include(CPack)
