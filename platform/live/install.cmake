# cmake --install: the programs and tools, the show's pictures in the data folder, a desktop
# entry for each show (started in the data folder, where it finds its picture) and the man
# pages, all in the places GNUInstallDirs names.
set(QUIB_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quib)

install(TARGETS QUIB_FIN QUIBCGAH RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(tool quib-render quib-machine quib-picture)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${QUIB_SHARE_DIR}/raw.raw ${QUIB_SHARE_DIR}/snor DESTINATION ${QUIB_INSTALL_DATA_DIR})

foreach(entry "QUIB_FIN;quib-fin;VGA" "QUIBCGAH;quib-cgah;CGA")
  list(GET entry 0 QUIB_DESKTOP_PROGRAM)
  list(GET entry 1 desktop_id)
  list(GET entry 2 QUIB_DESKTOP_ADAPTER)
  set(QUIB_DESKTOP_EXEC ${CMAKE_INSTALL_FULL_BINDIR}/${QUIB_DESKTOP_PROGRAM})
  set(QUIB_DESKTOP_PATH ${CMAKE_INSTALL_FULL_DATADIR}/quib)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/show.desktop.in
                 ${CMAKE_BINARY_DIR}/desktop/${desktop_id}.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/desktop/${desktop_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/QUIB_FIN.6 ${PROJECT_SOURCE_DIR}/docs/man/QUIBCGAH.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/quib-render.1 ${PROJECT_SOURCE_DIR}/docs/man/quib-machine.1
              ${PROJECT_SOURCE_DIR}/docs/man/quib-picture.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
