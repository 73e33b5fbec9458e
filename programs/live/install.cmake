# cmake --install: the two programs and a desktop entry for each show (started in the data
# folder, where the show's pictures are installed with the assets), in the places
# GNUInstallDirs names. The other programs install themselves; docs/ installs the man pages.
install(TARGETS QUIB_FIN QUIBCGAH RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The entries name the installed program and data folder; both follow the prefix that
# cmake --install is given, so they are written when installing, not when configuring.
foreach(entry "QUIB_FIN;quib-fin;VGA" "QUIBCGAH;quib-cgah;CGA")
  list(GET entry 0 program)
  list(GET entry 1 desktop_id)
  list(GET entry 2 adapter)
  set(desktop_file ${CMAKE_BINARY_DIR}/desktop/${desktop_id}.desktop)
  install(CODE "
    set(QUIB_DESKTOP_PROGRAM ${program})
    set(QUIB_DESKTOP_ADAPTER ${adapter})
    set(QUIB_DESKTOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    set(QUIB_DESKTOP_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/quib\")
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/show.desktop.in ${desktop_file} @ONLY)
  ")
  install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
