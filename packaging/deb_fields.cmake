# Run by cpack once the package is made: CPack writes the control fields in alphabetical
# order, so the package is unpacked and made again by dpkg-deb with its fields in the order
# of Debian's own tools, Package first. dpkg-deb stamps the archive with SOURCE_DATE_EPOCH
# (cpack_time.cmake) and orders its files by name, so the package stays reproducible.
set(order Package Source Version Architecture Essential Maintainer Installed-Size Pre-Depends
    Depends Recommends Suggests Enhances Breaks Conflicts Provides Replaces Section Priority
    Homepage Description)

foreach(deb ${CPACK_PACKAGE_FILES})
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  set(control "\n${control}")
  # A field is its first line and the lines after it that start with a space.
  string(REGEX MATCHALL "\n[A-Za-z0-9-]+:" names "${control}")
  list(TRANSFORM names REPLACE "^\n(.*):$" "\\1")
  set(unordered ${names})
  list(REMOVE_ITEM unordered ${order})
  set(reordered "")
  foreach(name ${order} ${unordered})
    if(name IN_LIST names)
      string(REGEX MATCH "\n${name}:[^\n]*(\n [^\n]*)*" field "${control}")
      string(APPEND reordered "${field}")
    endif()
  endforeach()
  string(SUBSTRING "${reordered}" 1 -1 reordered)
  file(WRITE ${tree}/DEBIAN/control "${reordered}\n")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
