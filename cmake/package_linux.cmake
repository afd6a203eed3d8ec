# Install rules and the Debian package (cpack -G DEB in the build folder).
include(GNUInstallDirs)
set(VEDAD_PACKAGING ${CMAKE_SOURCE_DIR}/packaging/linux)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DMX512 lighting controller with a Stream Dock and a browser dashboard")

install(TARGETS kr570-vedad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VEDAD_PACKAGING}/70-kr570-vedad.rules DESTINATION lib/udev/rules.d)
install(FILES ${VEDAD_PACKAGING}/kr570-vedad.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/web/logo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME kr570-vedad.svg)
install(FILES ${VEDAD_PACKAGING}/kr570-vedad.service DESTINATION lib/systemd/user)
# Debian's strip drops the compilers' notes as well; CPack's strip leaves them.
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kr570-vedad\" COMMAND_ERROR_IS_FATAL ANY)")

# Whom the package names; a release build sets the maintainer's own address.
set(VEDAD_MAINTAINER "KR570 Vedad maintainers <maintainers@kr570-vedad.example>"
    CACHE STRING "The Debian package's maintainer, as Name <address>")

# The documentation Debian asks of every package: the copyright of what the program carries, the
# changelog and the manual page, both compressed as policy wants (gzip -9n: no name, no time).
set(VEDAD_DOC ${CMAKE_BINARY_DIR}/generated/doc)
configure_file(${VEDAD_PACKAGING}/copyright ${VEDAD_DOC}/copyright @ONLY)
configure_file(${VEDAD_PACKAGING}/changelog ${VEDAD_DOC}/changelog @ONLY)
find_program(VEDAD_HELP2MAN help2man REQUIRED)
find_program(VEDAD_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${VEDAD_DOC}/changelog.gz
  COMMAND ${VEDAD_GZIP} -9nkf ${VEDAD_DOC}/changelog
  DEPENDS ${VEDAD_DOC}/changelog
  COMMENT "Compressing the changelog")
# The manual page is the program's own --help. help2man reads the Korean text as UTF-8 only in a
# UTF-8 locale; HOME=~ prints the data folder as ~/.config/Talvik, not the builder's folder.
add_custom_command(
  OUTPUT ${VEDAD_DOC}/kr570-vedad.1.gz
  COMMAND ${CMAKE_COMMAND} -E env --unset=TALVIK_DATA --unset=XDG_CONFIG_HOME HOME=~
          ${VEDAD_HELP2MAN} --no-info --no-discard-stderr --section=1
          --locale=C.UTF-8 "--version-string=${PROJECT_VERSION}"
          "--name=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" --output=${VEDAD_DOC}/kr570-vedad.1
          $<TARGET_FILE:kr570-vedad>
  COMMAND ${VEDAD_GZIP} -9nf ${VEDAD_DOC}/kr570-vedad.1
  DEPENDS kr570-vedad
  COMMENT "Writing the manual page")
add_custom_target(vedad-doc ALL DEPENDS ${VEDAD_DOC}/changelog.gz ${VEDAD_DOC}/kr570-vedad.1.gz)
install(FILES ${VEDAD_DOC}/copyright ${VEDAD_DOC}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kr570-vedad)
install(FILES ${VEDAD_DOC}/kr570-vedad.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kr570-vedad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KR570")
set(CPACK_PACKAGE_CONTACT "${VEDAD_MAINTAINER}")
# Lines of at most 72 characters, as the control file wants them.
set(CPACK_PACKAGE_DESCRIPTION [=[
KR570 Vedad drives the lights of a small rig from one PC. One operator
patches fixtures into one DMX512 universe, shapes the light of up to 64
groups (colour, level, white, effects and their speed), stores scenes,
presets and a cue list, and plays the show from a Stream Dock with
picture keys, a 32-button HID pad, a browser dashboard that the program
serves itself on 127.0.0.1:45120, and its key command.

25 times a second it sends a DMX frame to a USB-DMX adapter (of the
Open DMX and the DMX USB Pro kind), to QLC+ over its websocket, or
through the OLA daemon to Art-Net and sACN nodes. An output starts
blacked out, the show is saved as it changes and backed up, and a quit
darkens the rig before the program ends.]=])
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
