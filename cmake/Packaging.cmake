# Installation of the desktop integration, the manual pages and the Debian package
# (cpack -G DEB). The binaries' install rules are in the top-level CMakeLists.txt.
include(GNUInstallDirs)

set(RAZEVE_PACKAGE_MAINTAINER "Razeve-Chat maintainers <maintainers@razeve.org>"
    CACHE STRING "Maintainer field of the Debian package and its changelog: \"Name <address>\"")
set(RAZEVE_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the package")
set(RAZEVE_DEB_VERSION "${PROJECT_VERSION}-${RAZEVE_PACKAGE_RELEASE}")

set(RAZEVE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(RAZEVE_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# Manual pages (English, and Russian under man/ru), the guides and the changelog are installed compressed, as Debian's policy asks
# (gzip -n: no name or time stamp inside, so the same sources give the same bytes).
configure_file(${RAZEVE_PACKAGING_DIR}/changelog.Debian.in ${RAZEVE_PACKAGING_OUT}/changelog.Debian @ONLY)
set(compressed)
foreach(source ${RAZEVE_PACKAGING_DIR}/razeve-chat.1 ${RAZEVE_PACKAGING_DIR}/razeve-share.1
               ${RAZEVE_PACKAGING_DIR}/razeve-chat.ru.1 ${RAZEVE_PACKAGING_DIR}/razeve-share.ru.1
               ${RAZEVE_PACKAGING_OUT}/changelog.Debian
               ${CMAKE_CURRENT_LIST_DIR}/../README.md ${CMAKE_CURRENT_LIST_DIR}/../docs/kak-nachat.md)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${RAZEVE_PACKAGING_OUT}/${name}.gz
                     COMMAND gzip -9 -n -c ${source} > ${RAZEVE_PACKAGING_OUT}/${name}.gz
                     DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${RAZEVE_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(razeve_packaging_files ALL DEPENDS ${compressed})

install(FILES ${RAZEVE_PACKAGING_OUT}/razeve-chat.1.gz ${RAZEVE_PACKAGING_OUT}/razeve-share.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${RAZEVE_PACKAGING_OUT}/razeve-chat.ru.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1 RENAME razeve-chat.1.gz)
install(FILES ${RAZEVE_PACKAGING_OUT}/razeve-share.ru.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1 RENAME razeve-share.1.gz)
install(FILES ${RAZEVE_PACKAGING_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME razeve-chat)
install(FILES ${RAZEVE_PACKAGING_DIR}/razeve-chat.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RAZEVE_PACKAGING_DIR}/razeve-chat.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${RAZEVE_PACKAGING_DIR}/org.razeve.chat.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${RAZEVE_PACKAGING_OUT}/README.md.gz ${RAZEVE_PACKAGING_OUT}/kak-nachat.md.gz
              ${RAZEVE_PACKAGING_DIR}/copyright ${RAZEVE_PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME razeve-chat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Razeve-Chat")
set(CPACK_PACKAGE_CONTACT "${RAZEVE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RAZEVE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat for a small group that shares one folder")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release builds carry debug information; the package does not need it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${RAZEVE_PACKAGE_RELEASE})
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
# Purging the package deletes the administrator password file razeve-share wrote.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${RAZEVE_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
