# Install rules and the Debian package (cpack -G DEB in the build folder).
include(GNUInstallDirs)
set(VEDAD_PACKAGING ${CMAKE_SOURCE_DIR}/packaging/linux)

install(TARGETS kr570-vedad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VEDAD_PACKAGING}/70-kr570-vedad.rules DESTINATION lib/udev/rules.d)
install(FILES ${VEDAD_PACKAGING}/kr570-vedad.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/web/logo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME kr570-vedad.svg)
install(FILES ${VEDAD_PACKAGING}/kr570-vedad.service DESTINATION lib/systemd/user)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kr570-vedad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KR570")
set(CPACK_PACKAGE_CONTACT "KR570 Vedad developers <vedad@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DMX512 lighting controller with a Stream Dock and a browser dashboard")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not tell: Korean labels need a Korean font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum")
# The dashboard's window, the updater's certificates, and the rule's reload at install.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium | google-chrome-stable | microsoft-edge-stable, xdg-utils, ca-certificates, udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VEDAD_PACKAGING}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
