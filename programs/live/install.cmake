# cmake --install: the two programs, where a system keeps its games, and a desktop entry for
# each show (started in the data folder, where the show's pictures are installed with the
# assets). The other programs install themselves; docs/ installs the man pages.
set(QUIB_INSTALL_GAMESDIR games CACHE PATH "Where the shows are installed (under the prefix)")
install(TARGETS QUIB_FIN QUIBCGAH RUNTIME DESTINATION ${QUIB_INSTALL_GAMESDIR})

# The entries name the installed program and data folder; both follow the prefix that
# cmake --install is given, so they are written when installing, not when configuring.
foreach(entry ${quib_live_programs})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 program)
  list(GET fields 2 desktop_id)
  list(GET fields 3 adapter)
  set(desktop_file ${CMAKE_BINARY_DIR}/desktop/${desktop_id}.desktop)
  install(CODE "
    set(QUIB_DESKTOP_PROGRAM ${program})
    set(QUIB_DESKTOP_ID ${desktop_id})
    set(QUIB_DESKTOP_ADAPTER ${adapter})
    set(QUIB_DESKTOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/${QUIB_INSTALL_GAMESDIR}/${program}\")
    set(QUIB_DESKTOP_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/quib\")
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/show.desktop.in ${desktop_file} @ONLY)
  ")
  install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
