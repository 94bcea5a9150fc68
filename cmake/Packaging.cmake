# Installation of the desktop integration and the Debian package (cpack -G DEB).
# The binaries' install rules are in the top-level CMakeLists.txt.
include(GNUInstallDirs)

set(RAZEVE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
install(FILES ${RAZEVE_PACKAGING_DIR}/razeve-chat.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RAZEVE_PACKAGING_DIR}/razeve-chat.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${RAZEVE_PACKAGING_DIR}/org.razeve.chat.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME razeve-chat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Razeve-Chat")
set(CPACK_PACKAGE_CONTACT "Razeve-Chat maintainers <razeve-chat@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat for a small group that shares one folder")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release builds carry debug information; the package does not need it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Razeve-Chat is a desktop chat client (Russian user interface) for a small
group of people who share one folder, usually on a network share. There is
no server: every client reads and rewrites Windows-1251 text files there.
.
The package holds the client razeve-chat and the installation tool
razeve-share, which lays out a shared folder, checks it and sets the
administrator password.")
# Library dependencies come from the binaries themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows name Times New Roman and Arial (fontconfig maps them to Liberation), and Qt's
# own buttons and dialogs speak Russian through the Qt translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-translations-l10n")

include(CPack)
