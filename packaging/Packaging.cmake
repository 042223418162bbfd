# The Debian package (cpack -G DEB in a build folder, see scripts/package.sh): the programs under
# /usr/lib/brivak/ (the locker's program folder, beside its shipped layouts) with links in /usr/bin,
# the help pages, desktop entries and icons, the autostart entry, the manager's systemd user unit and
# the README.
set(BRIVAK_LIB_DIR lib/brivak)
# Packaging builds only the programs it installs (scripts/package.sh builds them), not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS brivak3 RUNTIME DESTINATION ${BRIVAK_LIB_DIR})
# The browser engine's module, loaded by brivak3 from its own folder at the first lock.
install(TARGETS brivak3-browser LIBRARY DESTINATION ${BRIVAK_LIB_DIR})
# The watchdog that keeps a lock closed when brivak3 dies is found beside it.
foreach(program brivak3-watchdog brivakmanager)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${BRIVAK_LIB_DIR})
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/layouts DESTINATION ${BRIVAK_LIB_DIR})
# The manager's console pages, served from "console" beside it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/manager/web/ DESTINATION ${BRIVAK_LIB_DIR}/console)
install(FILES ${PROJECT_SOURCE_DIR}/data/minibrowser.html DESTINATION ${BRIVAK_LIB_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${BRIVAK_LIB_DIR}/htmlhelp)
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/brivak3-autostart DESTINATION ${BRIVAK_LIB_DIR})

# Relative links, made in the build folder and installed as links.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package-links)
foreach(program brivak3 brivakmanager)
  file(CREATE_LINK ../lib/brivak/${program} ${CMAKE_BINARY_DIR}/package-links/${program} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/package-links/${program} DESTINATION bin)
endforeach()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/brivak3.desktop ${CMAKE_CURRENT_LIST_DIR}/brivakmanager.desktop
        DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brivak3.svg ${CMAKE_CURRENT_LIST_DIR}/brivakmanager.svg
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brivak3-autostart.desktop DESTINATION /etc/xdg/autostart
        RENAME brivak3.desktop)
# StartupMode 2: started locked in the session's earliest phase.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brivak3-autostart-locked.desktop DESTINATION /etc/xdg/autostart
        RENAME brivak3-locked.desktop)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/brivakmanager.service DESTINATION lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/brivak)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brivak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Brivak developers <brivak@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Workstation locker (brivak3) and its fleet manager (brivakmanager)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # brivak_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The X11 platform plug-in of Qt is a package of its own, not a linked library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver-data")
set(CPACK_STRIP_FILES ON)
# The autostart entry goes to an absolute folder (/etc/xdg): staged through DESTDIR, never written
# to this machine while packaging.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
