# The Debian package of everything the install rules install:
#   scripts/package.sh     (Debian's build flags; or cmake --build build --target package)
# writes quib_VERSION_ARCH.deb in the build folder, with its dependencies found by
# dpkg-shlibdeps. Besides the programs' own rules it installs what a package needs: the
# AppStream metadata, the copyright file in Debian's format, the changelog and the commented
# lintian overrides. Two builds of one commit give the same bytes, wherever they are made:
# every time in the package is the last commit's, and scripts/package.sh maps the folders
# away from what the compilers write.

set(QUIB_SUMMARY "Tiny DOS-era audiovisual demo show with PC-speaker music")

# What a distributor sets (see the README): who maintains the package, the AppStream id, and
# the project's addresses. The project has no address of its own: the defaults are in the
# domain reserved for documentation (RFC 2606), which is nobody's, and an address left empty
# is left out of the package.
set(QUIB_PACKAGE_MAINTAINER "quib developers <quib@example.org>" CACHE STRING
    "The package's Maintainer field and changelog signature")
set(QUIB_APPSTREAM_ID "org.example.quib" CACHE STRING "The AppStream component id (reverse DNS)")
set(QUIB_HOMEPAGE_URL "" CACHE STRING "The project's home page (Homepage field, metadata)")
set(QUIB_BUGTRACKER_URL "" CACHE STRING "Where bugs are reported (metadata)")
set(QUIB_SCREENSHOT_URL "" CACHE STRING
    "Where the screenshots of the quib-screenshots target are published (metadata)")

# The metadata describes the shows' desktop entries, which only a build with the live
# programs has; the list of screenshots comes with it.
if(TARGET QUIB_FIN)
  set(QUIB_METAINFO_OUT ${CMAKE_BINARY_DIR}/packaging/${QUIB_APPSTREAM_ID}.metainfo.xml)
  install(FILES ${QUIB_METAINFO_OUT} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/metainfo.cmake)

# The screenshots, rendered and enlarged; not part of the normal build: they are published,
# not installed.
set(quib_screenshot_files)
foreach(entry ${quib_screenshots})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 show)
  list(GET fields 2 tick)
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
add_custom_target(quib-screenshots DEPENDS ${quib_screenshot_files})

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

# Stripped for the package (CPack installs them stripped), the programs also lose the
# sections that only say which compiler made them, as Debian's own tools strip them. The
# install rules of the programs' folders have run by now.
set(quib_installed_programs
  "quib-render|${CMAKE_INSTALL_BINDIR}" "quib-machine|${CMAKE_INSTALL_BINDIR}"
  "quib-picture|${CMAKE_INSTALL_BINDIR}")
if(TARGET QUIB_FIN)
  list(APPEND quib_installed_programs "QUIB_FIN|${QUIB_INSTALL_GAMESDIR}"
       "QUIBCGAH|${QUIB_INSTALL_GAMESDIR}")
endif()
foreach(entry ${quib_installed_programs})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 program)
  list(GET fields 1 folder)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/$<TARGET_FILE_NAME:${program}>\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  ")
endforeach()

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
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only quib-render --video runs ffmpeg, and it says so when ffmpeg is missing.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUIB_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# When cpack runs: the time of the package's files (cpack_time.cmake), and the package made
# again by dpkg-deb with its control fields in Debian's order (deb_fields.cmake).
set(CPACK_QUIB_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_QUIB_RELEASE_DATE ${QUIB_RELEASE_DATE})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_time.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_fields.cmake)
include(CPack)
