# What an installed Service Halvern adds to the system besides the executable (installed by
# src/), and the .deb and .rpm made from it with CPack:
#   cpack --config <build>/CPackConfig.cmake -G DEB   (scripts/package.sh does the whole job)
include(GNUInstallDirs)

set(HALVERN_PACKAGE_NAME service-halvern)
set(HALVERN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(HALVERN_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# The desktop entry and the AppStream file are named after the application identifier, and so
# is the icon, so that desktops match the three to each other and to the running window.
configure_file(${HALVERN_PACKAGING_DIR}/service-halvern.desktop.in
               ${HALVERN_PACKAGING_OUT}/${HALVERN_APP_ID}.desktop @ONLY)
configure_file(${HALVERN_PACKAGING_DIR}/service-halvern.metainfo.xml.in
               ${HALVERN_PACKAGING_OUT}/${HALVERN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${HALVERN_PACKAGING_OUT}/${HALVERN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${HALVERN_PACKAGING_OUT}/${HALVERN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# hicolor theme directory per icon, by pixel size (the @2x file is the 128 icon at scale 2).
foreach(icon_and_dir IN ITEMS "32x32.png|32x32" "128x128.png|128x128" "128x128@2x.png|128x128@2" "icon.png|256x256")
  string(REPLACE "|" ";" icon_and_dir "${icon_and_dir}")
  list(GET icon_and_dir 0 icon)
  list(GET icon_and_dir 1 dir)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${dir}/apps
          RENAME ${HALVERN_APP_ID}.png)
endforeach()

install(FILES ${HALVERN_PACKAGING_DIR}/50-service-halvern.rules DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/rules.d)

# Manual page and changelog go compressed, without a time stamp, as Debian wants them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(HALVERN_COMPRESSED_DOCS)
foreach(source_and_output IN ITEMS "service-halvern.1|service-halvern.1.gz" "changelog|changelog.gz")
  string(REPLACE "|" ";" source_and_output "${source_and_output}")
  list(GET source_and_output 0 source)
  list(GET source_and_output 1 output)
  add_custom_command(OUTPUT ${HALVERN_PACKAGING_OUT}/${output}
    COMMAND ${GZIP_PROGRAM} -9nc ${HALVERN_PACKAGING_DIR}/${source} > ${HALVERN_PACKAGING_OUT}/${output}
    DEPENDS ${HALVERN_PACKAGING_DIR}/${source}
    COMMENT "Compressing ${source}")
  list(APPEND HALVERN_COMPRESSED_DOCS ${HALVERN_PACKAGING_OUT}/${output})
endforeach()
add_custom_target(halvern_packaging_docs ALL DEPENDS ${HALVERN_COMPRESSED_DOCS})
install(FILES ${HALVERN_PACKAGING_OUT}/service-halvern.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${HALVERN_PACKAGING_OUT}/changelog.gz ${HALVERN_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${HALVERN_PACKAGE_NAME})

# --- CPack -------------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME ${HALVERN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Service Halvern developers")
set(CPACK_PACKAGE_CONTACT "Service Halvern developers <maintainers@halvern.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gestor visual de servicios de systemd y procesos para Linux")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${HALVERN_PACKAGING_DIR}/description)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps; passwd has the postinst's groupadd. The tray
# library is loaded only when present, polkitd makes the group's rule count and pkexec ends other
# users' processes: the program runs without each of them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd, systemd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libayatana-appindicator3-1 | libappindicator3-1, polkitd, pkexec")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${HALVERN_PACKAGING_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
# No licence has been chosen yet (packaging/copyright says so).
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-not-yet-licensed")
set(CPACK_RPM_PACKAGE_REQUIRES "systemd")
set(CPACK_RPM_PACKAGE_REQUIRES_POST "shadow-utils")
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${HALVERN_PACKAGING_DIR}/postinst)
# No /usr/lib/.build-id links: they belong in a debug-info package, which there is none of.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
# Directories owned by the distribution (filesystem, hicolor-icon-theme, polkit, man).
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/applications /usr/share/metainfo /usr/share/man /usr/share/man/man1
  /usr/share/icons /usr/share/icons/hicolor
  /usr/share/icons/hicolor/32x32 /usr/share/icons/hicolor/32x32/apps
  /usr/share/icons/hicolor/128x128 /usr/share/icons/hicolor/128x128/apps
  /usr/share/icons/hicolor/128x128@2 /usr/share/icons/hicolor/128x128@2/apps
  /usr/share/icons/hicolor/256x256 /usr/share/icons/hicolor/256x256/apps
  /usr/share/polkit-1 /usr/share/polkit-1/rules.d)

include(CPack)
