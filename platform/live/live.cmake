# The live back end on SDL2 and the two show programs, QUIB_FIN and QUIBCGAH, built on it.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Only to ask the X server whether it offers direct rendering (window.cpp).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET GLOBAL x11)
find_package(Threads REQUIRED)

file(GLOB quib_live_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM quib_live_sources ${CMAKE_CURRENT_LIST_DIR}/show_main.cpp)
add_library(quib_live STATIC ${quib_live_sources})
# The window's own stretch is its hottest loop; -O3 lets the compiler vectorise its blends.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/picture_stretch.cpp PROPERTIES COMPILE_OPTIONS -O3)
target_include_directories(quib_live PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quib_live PUBLIC quib_shows quib_machine quib_platform PkgConfig::SDL2
                      Threads::Threads PRIVATE PkgConfig::X11)

foreach(pair "QUIB_FIN;vga" "QUIBCGAH;cga")
  list(GET pair 0 program)
  list(GET pair 1 show)
  add_executable(${program} ${CMAKE_CURRENT_LIST_DIR}/show_main.cpp)
  target_compile_definitions(${program} PRIVATE QUIB_LIVE_SHOW="${show}")
  target_link_libraries(${program} PRIVATE quib_live)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
