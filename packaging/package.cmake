# The Debian package of everything the install rules install:
#   cmake --build build --target package     (or scripts/package.sh)
# writes build/quib_VERSION_ARCH.deb, with its dependencies found by dpkg-shlibdeps.
# Besides the programs' own rules it installs what a package needs: the AppStream metadata, the
# copyright file in Debian's format, the changelog and the commented lintian overrides.

set(QUIB_SUMMARY "Tiny DOS-era audiovisual demo show with PC-speaker music")
set(QUIB_PACKAGE_MAINTAINER "quib maintainers <maintainers@users.noreply.c-seed-10355610.example>"
    CACHE STRING "The package's Maintainer field")
# The release of this version: the changelog's entry and the metadata's release.
set(QUIB_RELEASE_DATE 2026-12-24)
# The project has no web address of its own yet: the AppStream id and the screenshots' address
# use the reserved .invalid name, so that nothing points at someone else's site. Set both when
# the project has an address.
set(QUIB_APPSTREAM_ID "invalid.quib.quib" CACHE STRING "The AppStream component id")
set(QUIB_SCREENSHOT_URL "https://quib.invalid/screenshots" CACHE STRING
    "Where the screenshots made by the quib-screenshots target are published")

# The screenshots: a frame of each show at a tick of its own, as a 4:3 monitor shows it.
# Each is NAME|SHOW|TICK|CAPTION; the first is the default one.
set(quib_screenshots
  "vga-picture|vga|136000|The VGA show's picture fade"
  "vga-greetings|vga|12000|Greetings among the VGA show's circles"
  "cga-picture|cga|76000|The CGA show's picture in two colours")
set(QUIB_SCREENSHOT_ELEMENTS "")
set(quib_screenshot_files)
set(screenshot_type "default")
foreach(entry ${quib_screenshots})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 show)
  list(GET fields 2 tick)
  list(GET fields 3 caption)
  string(APPEND QUIB_SCREENSHOT_ELEMENTS
    "    <screenshot type=\"${screenshot_type}\">\n"
    "      <caption>${caption}</caption>\n"
    "      <image type=\"source\" width=\"960\" height=\"720\">${QUIB_SCREENSHOT_URL}/${name}.png</image>\n"
    "    </screenshot>\n")
  set(screenshot_type "extra")
  set(file ${CMAKE_BINARY_DIR}/screenshots/${name}.png)
  add_custom_command(
    OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -DRENDER=$<TARGET_FILE:quib-render> -DSHOW=${show} -DTICK=${tick}
            -DPICTURES=${QUIB_SHARE_DIR} -DOUT=${file} -P ${CMAKE_CURRENT_LIST_DIR}/screenshot.cmake
    DEPENDS quib-render quib-pictures ${CMAKE_CURRENT_LIST_DIR}/screenshot.cmake
    COMMENT "Screenshot ${name}"
    VERBATIM)
  list(APPEND quib_screenshot_files ${file})
endforeach()
string(STRIP "${QUIB_SCREENSHOT_ELEMENTS}" QUIB_SCREENSHOT_ELEMENTS)
set(QUIB_SCREENSHOT_ELEMENTS "    ${QUIB_SCREENSHOT_ELEMENTS}")
# Not part of the normal build: they are published, not installed.
add_custom_target(quib-screenshots DEPENDS ${quib_screenshot_files})

# The metadata describes the shows' desktop entries, which only a build with the live
# programs has.
if(TARGET QUIB_FIN)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quib.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/packaging/${QUIB_APPSTREAM_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${QUIB_APPSTREAM_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# The changelog, dated in its own format; compressed like the man pages.
execute_process(COMMAND date -R -u -d "${QUIB_RELEASE_DATE} 12:00:00 UTC"
                OUTPUT_VARIABLE QUIB_RELEASE_DAY OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${QUIB_GZIP} -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(quib-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The lintian overrides, each with a comment that says why; installed only when there is one.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides quib_overrides REGEX "^[^#]")
if(quib_overrides)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quib)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quib)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${QUIB_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
  "Two shows in a window, with the sound of a PC speaker: QUIB_FIN (VGA, 320 x 200
in 256 colours) and QUIBCGAH (CGA, 640 x 200 in two colours), with a probe that
magnifies text into circles, greetings, noise, a picture fade and a fake crash
screen.

quib-render runs either show headless and writes its sound, screen, frames,
trace or a video (with ffmpeg); quib-machine drives the shows' machine
operation by operation; and quib-picture turns a PNG image into a picture for
either show.")
set(CPACK_PACKAGE_CONTACT "${QUIB_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
