# raw.raw and snor, drawn by tools/assets at build time into the folder the shows start in.
# The icon's files make their own program below.
file(GLOB quib_asset_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/assets/*.cpp)
list(REMOVE_ITEM quib_asset_sources ${PROJECT_SOURCE_DIR}/tools/assets/icon.cpp
     ${PROJECT_SOURCE_DIR}/tools/assets/draw_icon.cpp)
add_executable(quib-draw-pictures ${quib_asset_sources})
target_include_directories(quib-draw-pictures PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(quib-draw-pictures PRIVATE quib_media)

add_custom_command(
  OUTPUT ${QUIB_SHARE_DIR}/raw.raw ${QUIB_SHARE_DIR}/snor
  COMMAND quib-draw-pictures ${QUIB_SHARE_DIR}
  DEPENDS quib-draw-pictures
  COMMENT "Drawing the show's pictures")
add_custom_target(quib-pictures ALL DEPENDS ${QUIB_SHARE_DIR}/raw.raw ${QUIB_SHARE_DIR}/snor)
install(FILES ${QUIB_SHARE_DIR}/raw.raw ${QUIB_SHARE_DIR}/snor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quib)

# The desktop icon, drawn at build time in the icon theme's usual sizes, into the hicolor
# theme's folder layout.
add_executable(quib-draw-icon ${PROJECT_SOURCE_DIR}/tools/assets/draw_icon.cpp
               ${PROJECT_SOURCE_DIR}/tools/assets/icon.cpp)
target_include_directories(quib-draw-icon PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(quib-draw-icon PRIVATE quib_media PNG::PNG)

set(QUIB_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(quib_icon_files)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND quib_icon_files ${QUIB_ICON_DIR}/${size}x${size}/apps/quib.png)
endforeach()
add_custom_command(
  OUTPUT ${quib_icon_files}
  COMMAND quib-draw-icon ${QUIB_ICON_DIR}
  DEPENDS quib-draw-icon
  COMMENT "Drawing the desktop icon")
add_custom_target(quib-icon ALL DEPENDS ${quib_icon_files})
install(DIRECTORY ${QUIB_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
