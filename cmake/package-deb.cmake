# The Debian package (make package-deb): the agent and the printer emulator, a
# desktop entry, the icon in the hicolor theme and an autostart entry for every
# session. Runtime dependencies come from what the binaries link
# (dpkg-shlibdeps), never from the build packages.

include(GNUInstallDirs)
set(pkg ${PROJECT_SOURCE_DIR}/packaging/linux)

install(TARGETS corvane corvane-printer-emulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The tray modules and their icons, where the agent looks for them when
# installed: the StatusNotifierItem's and the GTK one (the XEmbed fallback).
install(TARGETS corvane-tray-sni corvane-tray-gtk LIBRARY DESTINATION lib/corvane)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION lib/corvane/icons)
install(FILES ${pkg}/corvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icon/corvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME corvane.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/icon/corvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The file name matters: a user's own ~/.config/autostart/Corvane.desktop
# (written by the tray's entry) overrides this one.
install(FILES ${pkg}/corvane-autostart.desktop DESTINATION /etc/xdg/autostart RENAME Corvane.desktop)
install(FILES ${pkg}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian wants a compressed changelog beside the copyright file.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
string(TIMESTAMP when "%a, %d %b %Y %H:%M:%S +0000" UTC)
# Only the date changes from one configure to the next.
file(WRITE ${changelog}
     "corvane (${PROJECT_VERSION}) stable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- Corvane developers <soporte@corvane.example.com>  ${when}\n")
execute_process(COMMAND gzip -9nf ${changelog})
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Files under /etc belong to the administrator once installed.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/xdg/autostart/Corvane.desktop\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_CONTACT "Corvane developers <soporte@corvane.example.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_WARN_ON_ABSOLUTE_INSTALL_DESTINATION OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The font previews are drawn with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity, chromium, chromium-headless-shell, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print agent for point-of-sale web applications")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Corvane lets allowed web pages print receipts on ESC/POS thermal printers
and open cash drawers. It listens on the loopback interface, keeps a
persistent print queue with retries, reports printer status and prints
raw bytes, structured tickets, pictures and HTML through CUPS or straight
to network printers. The package also holds corvane-printer-emulator, a
network receipt printer for trying pages without one.")
include(CPack)
