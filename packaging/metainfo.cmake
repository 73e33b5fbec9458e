# The AppStream metadata, from quib.metainfo.xml.in and the settings a distributor gives:
# the id, and the project's addresses, each left out of the metadata while it is empty. Read by
# package.cmake; also run alone, so that the tests can try other settings:
#   cmake -DQUIB_APPSTREAM_ID=... [-DQUIB_HOMEPAGE_URL=...] [-DQUIB_BUGTRACKER_URL=...]
#         [-DQUIB_SCREENSHOT_URL=...] -DQUIB_SUMMARY=... -DPROJECT_VERSION=...
#         -DQUIB_RELEASE_DATE=... -DQUIB_METAINFO_OUT=FILE -P metainfo.cmake

# The screenshots: a frame of each show at a tick of its own, as a 4:3 monitor shows it.
# Each is NAME|SHOW|TICK|CAPTION; the first is the default one. The quib-screenshots target
# makes them, to be published at QUIB_SCREENSHOT_URL.
set(quib_screenshots
  "vga-picture|vga|136000|The VGA show's picture fade"
  "vga-greetings|vga|12000|Greetings among the VGA show's circles"
  "cga-picture|cga|76000|The CGA show's picture in two colours")

# A setting as XML text.
function(quib_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(QUIB_METAINFO_ADDRESSES "")
if(NOT QUIB_HOMEPAGE_URL STREQUAL "")
  quib_xml_text(url "${QUIB_HOMEPAGE_URL}")
  string(APPEND QUIB_METAINFO_ADDRESSES "\n  <url type=\"homepage\">${url}</url>")
endif()
if(NOT QUIB_BUGTRACKER_URL STREQUAL "")
  quib_xml_text(url "${QUIB_BUGTRACKER_URL}")
  string(APPEND QUIB_METAINFO_ADDRESSES "\n  <url type=\"bugtracker\">${url}</url>")
endif()
if(NOT QUIB_SCREENSHOT_URL STREQUAL "")
  quib_xml_text(screenshot_url "${QUIB_SCREENSHOT_URL}")
  string(APPEND QUIB_METAINFO_ADDRESSES "\n  <screenshots>")
  set(screenshot_type "default")
  foreach(entry ${quib_screenshots})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 3 caption)
    string(APPEND QUIB_METAINFO_ADDRESSES
      "\n    <screenshot type=\"${screenshot_type}\">"
      "\n      <caption>${caption}</caption>"
      "\n      <image type=\"source\" width=\"960\" height=\"720\">${screenshot_url}/${name}.png</image>"
      "\n    </screenshot>")
    set(screenshot_type "extra")
  endforeach()
  string(APPEND QUIB_METAINFO_ADDRESSES "\n  </screenshots>")
endif()

if(QUIB_METAINFO_OUT)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quib.metainfo.xml.in ${QUIB_METAINFO_OUT} @ONLY)
endif()
