# Where `cmake --install` puts the program, and the Debian package CPack
# makes of it.

include(GNUInstallDirs)

install(TARGETS visual-orvanic orvanic-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program looks for its help page beside itself, then here.
install(FILES resources/help/qn.html DESTINATION ${CMAKE_INSTALL_DATADIR}/visual-orvanic)
install(FILES resources/visual-orvanic.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/icons/app.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME visual-orvanic.svg)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/visual-orvanic)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME visual-orvanic)
set(CPACK_PACKAGE_VENDOR "Visual Orvanic")
set(CPACK_PACKAGE_CONTACT "Visual Orvanic developers <visual-orvanic@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service and reading tool for МВУ heat and flow metering computers")
set(CPACK_PACKAGE_DESCRIPTION
    "Connects to one device over RS-232C or RS-485 (the maker's protocol or \
Modbus RTU), reads current data, archives and the clock, edits parameters, \
and saves tables as data files, CSV and spreadsheets. Includes orvanic-cli \
for scripts and scheduled collection.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The libraries' packages are found from the binaries, so apt pulls them in;
# what Qt loads as plugins (the X11 platform, the SVG icons), Qt's Russian
# texts and the tool bar's font are not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, fonts-liberation")
# Spreadsheets open in LibreOffice Calc when it is there; the help in a browser.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc, xdg-utils")
include(CPack)
