# raw.raw and snor, drawn by tools/assets at build time into the folder the shows start in.
file(GLOB quib_asset_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/assets/*.cpp)
add_executable(quib-draw-pictures ${quib_asset_sources})
target_include_directories(quib-draw-pictures PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(quib-draw-pictures PRIVATE quib_platform)

add_custom_command(
  OUTPUT ${QUIB_SHARE_DIR}/raw.raw ${QUIB_SHARE_DIR}/snor
  COMMAND quib-draw-pictures ${QUIB_SHARE_DIR}
  DEPENDS quib-draw-pictures
  COMMENT "Drawing the show's pictures")
add_custom_target(quib-pictures ALL DEPENDS ${QUIB_SHARE_DIR}/raw.raw ${QUIB_SHARE_DIR}/snor)
install(FILES ${QUIB_SHARE_DIR}/raw.raw ${QUIB_SHARE_DIR}/snor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quib)
